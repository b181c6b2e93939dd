-- Stored views of the month database.
--
-- Run as one script after the tables and their seed rows. Readers address
-- every column by name, never by position; the column order is still kept as
-- the layout defines it.
--
-- Engine notes (SQLite 3.15 under SQLCipher):
-- * Text joined with Jet's Null-safe "&" is written JCAT(a, b, ...), and
--   Format(x,'00') is FORMAT(x, '00'); both, and ISDATE (true = -1), are SQL
--   functions that kb::Database registers on every connection, so these views
--   only answer on a connection opened through it.
-- * "@" names are quoted ("@施術者名"): bare, SQLite would read them as
--   parameters. Readers quote them the same way.
-- * "table.*" is expanded each time a view is used, so a column that a
--   migration adds to a table appears in the views that select it with "*".
-- * Where two joined tables bring a column of the same name, SQLite keeps the
--   name for the first and calls the next "name:1"; where a reader needs the
--   second by name, the view gives it an explicit one.
-- * Views that join M_管理 on 機関ID show the current institution only.

-- The whole sheet header of one patient, every institution (the loaders ask
-- before loading another institution's sheet). E患者.* so that columns added
-- later to E_受療者票 show up without redefining the view.
CREATE VIEW "Q_受療者票" AS
SELECT E患者.*, M保険種別.保険種別名
FROM E_受療者票 AS E患者
  LEFT JOIN M_保険種別 AS M保険種別 ON E患者.保険種別ｺｰﾄﾞ = M保険種別.保険種別ｺｰﾄﾞ;

-- The patient search list; callers always filter on 機関ID. 住所名 is where the
-- patient is treated: the card's place of treatment when given, else the
-- insured person's address.
CREATE VIEW "Q_患者検索画面" AS
SELECT
  E患者.機関ID,
  E患者.患者ID,
  E患者.患者名,
  E患者.ﾌﾘｶﾞﾅ,
  CASE WHEN TRIM(COALESCE(E保険証.患者住所, '')) <> '' THEN E保険証.患者住所
       ELSE COALESCE(E保険証.住所, '') END AS 住所名,
  E患者.施術種別,
  M保険種別.保険種別名,
  E患者.保険種別ｺｰﾄﾞ
FROM E_受療者票 AS E患者
  LEFT JOIN E_受療者票（保険証） AS E保険証 ON E患者.患者ID = E保険証.患者ID
  LEFT JOIN M_保険種別 AS M保険種別 ON E患者.保険種別ｺｰﾄﾞ = M保険種別.保険種別ｺｰﾄﾞ;

-- Another patient as a home-visit place. Every institution: a place may be the
-- home of a patient whom another practitioner of the practice treats.
CREATE VIEW "Q_往療（患者検索）" AS
SELECT
  E患者.患者ID,
  E患者.患者名,
  CASE WHEN TRIM(COALESCE(E保険証.患者住所, '')) <> '' THEN E保険証.患者住所
       ELSE COALESCE(E保険証.住所, '') END AS 住所名
FROM E_受療者票 AS E患者
  LEFT JOIN E_受療者票（保険証） AS E保険証 ON E患者.患者ID = E保険証.患者ID;

-- Illness names and the first-visit and consent-period dates for the calendar.
-- Outer joins on the eras keep a sheet whose dates are not given.
CREATE VIEW "Q_来院暦（傷病等）" AS
SELECT
  E傷病等.患者ID,
  E傷病等.傷病名,
  E傷病等.傷病名（その他）,
  E傷病等.傷病名（付記）,
  E傷病等.施術報告書FLG,
  M初療年号.年号名 AS 初療年月日（年号名）,
  E傷病等.初療年月日（年）,
  E傷病等.初療年月日（月）,
  E傷病等.初療年月日（日）,
  M同意自年号.年号名 AS 同意自（年号名）,
  E傷病等.同意要加療期間年月日_自（年） AS 同意自（年）,
  E傷病等.同意要加療期間年月日_自（月） AS 同意自（月）,
  E傷病等.同意要加療期間年月日_自（日） AS 同意自（日）,
  M同意至年号.年号名 AS 同意至（年号名）,
  E傷病等.同意要加療期間年月日_至（年） AS 同意至（年）,
  E傷病等.同意要加療期間年月日_至（月） AS 同意至（月）,
  E傷病等.同意要加療期間年月日_至（日） AS 同意至（日）
FROM E_受療者票（傷病等） AS E傷病等
  LEFT JOIN M_年号 AS M初療年号 ON E傷病等.初療年月日（年号） = M初療年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M同意自年号 ON E傷病等.同意要加療期間年月日_自（年号） = M同意自年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M同意至年号 ON E傷病等.同意要加療期間年月日_至（年号） = M同意至年号.年号ｺｰﾄﾞ;

-- Individual printing and patient copy: the current institution's sheets (the
-- same ones the patient search offers). ﾚｾ代理人 is the effective delegation:
-- the insurer's print setting when it has one, else the insurance kind's.
CREATE VIEW "Q_一括出力_個別（患者）" AS
SELECT
  E患者.患者ID,
  E患者.ﾌﾘｶﾞﾅ,
  E患者.患者名,
  E患者.施術種別,
  M保険種別.保険種別名,
  E患者.保険種別ｺｰﾄﾞ,
  COALESCE(E傷病等.傷病名, '') AS 傷病名,
  E傷病等.傷病名（その他）,
  E傷病等.傷病名（付記）,
  E患者.領収書（形式）,
  M保険種別.ﾚｾﾌﾟﾄ表面,
  M保険種別.ﾚｾﾌﾟﾄ代理人,
  COALESCE((SELECT M印刷設定.委任 FROM M_印刷設定 AS M印刷設定
            WHERE M印刷設定.保険者番号 = E保険証.保険者番号 AND M印刷設定.委任 IS NOT NULL
            LIMIT 1),
           M保険種別.ﾚｾﾌﾟﾄ代理人, 0) AS ﾚｾ代理人,
  E患者.まる福種別,
  E患者.往療種別,
  COALESCE(E傷病等.施術報告書FLG, 0) AS 施術報告書FLG
FROM E_受療者票 AS E患者
  INNER JOIN M_管理 AS M管理 ON E患者.機関ID = M管理.機関ID
  LEFT JOIN E_受療者票（傷病等） AS E傷病等 ON E患者.患者ID = E傷病等.患者ID
  LEFT JOIN E_受療者票（保険証） AS E保険証 ON E患者.患者ID = E保険証.患者ID
  LEFT JOIN M_保険種別 AS M保険種別 ON E患者.保険種別ｺｰﾄﾞ = M保険種別.保険種別ｺｰﾄﾞ;

-- The patient block of the consent form; every column is read without a Null test.
CREATE VIEW "Q_一括出力（同意書）" AS
SELECT
  E患者.患者ID,
  E患者.患者名,
  E患者.生年月日（年号）,
  E患者.生年月日（年）,
  E患者.生年月日（月）,
  E患者.生年月日（日）,
  COALESCE(E保険証.郵便番号, '') AS 被保険者郵便番号,
  COALESCE(E保険証.住所, '') AS 被保険者住所,
  E患者.施術種別
FROM E_受療者票 AS E患者
  LEFT JOIN E_受療者票（保険証） AS E保険証 ON E患者.患者ID = E保険証.患者ID;

-- Body charts of the record front page. Joined like Q_一括出力（施術録_表面）
-- (current institution, illness and card rows required) so that one filter
-- selects the same sheets in both; a missing chart row reads as unmarked.
CREATE VIEW "Q_一括出力（施術録_人体図）" AS
SELECT
  E患者.患者ID,
  E患者.一括出力FLG,
  COALESCE(E施術.施術1+E施術.施術2+E施術.施術3+E施術.施術4+E施術.施術5+E施術.施術6+E施術.施術7+E施術.施術8+E施術.施術9+E施術.施術10+E施術.施術11+E施術.施術12+E施術.施術13+E施術.施術14+E施術.施術15+E施術.施術16+E施術.施術17+E施術.施術18+E施術.施術19+E施術.施術20+E施術.施術21+E施術.施術22+E施術.施術23+E施術.施術24+E施術.施術25+E施術.施術26+E施術.施術27+E施術.施術28+E施術.施術29+E施術.施術30+E施術.施術31+E施術.施術B1+E施術.施術B2+E施術.施術B3+E施術.施術B4+E施術.施術B5+E施術.施術B6+E施術.施術B7+E施術.施術B8+E施術.施術B9+E施術.施術B10+E施術.施術B11+E施術.施術B12+E施術.施術B13+E施術.施術B14+E施術.施術B15+E施術.施術B16+E施術.施術B17+E施術.施術B18+E施術.施術B19+E施術.施術B20+E施術.施術B21+E施術.施術B22+E施術.施術B23+E施術.施術B24+E施術.施術B25+E施術.施術B26+E施術.施術B27+E施術.施術B28+E施術.施術B29+E施術.施術B30+E施術.施術B31, 0) AS 実日数,
  COALESCE(E人体図.前右腕, 0) AS 前右腕,
  COALESCE(E人体図.前右足, 0) AS 前右足,
  COALESCE(E人体図.前体幹, 0) AS 前体幹,
  COALESCE(E人体図.前左腕, 0) AS 前左腕,
  COALESCE(E人体図.前左足, 0) AS 前左足,
  COALESCE(E人体図.後右肩, 0) AS 後右肩,
  COALESCE(E人体図.後右腕, 0) AS 後右腕,
  COALESCE(E人体図.後右足, 0) AS 後右足,
  COALESCE(E人体図.後首, 0) AS 後首,
  COALESCE(E人体図.後体幹, 0) AS 後体幹,
  COALESCE(E人体図.後腰, 0) AS 後腰,
  COALESCE(E人体図.後左肩, 0) AS 後左肩,
  COALESCE(E人体図.後左腕, 0) AS 後左腕,
  COALESCE(E人体図.後左足, 0) AS 後左足,
  COALESCE(E人体図.前右腕2, 0) AS 前右腕2,
  COALESCE(E人体図.前右足2, 0) AS 前右足2,
  COALESCE(E人体図.前体幹2, 0) AS 前体幹2,
  COALESCE(E人体図.前左腕2, 0) AS 前左腕2,
  COALESCE(E人体図.前左足2, 0) AS 前左足2,
  COALESCE(E人体図.後右肩2, 0) AS 後右肩2,
  COALESCE(E人体図.後右腕2, 0) AS 後右腕2,
  COALESCE(E人体図.後右足2, 0) AS 後右足2,
  COALESCE(E人体図.後首2, 0) AS 後首2,
  COALESCE(E人体図.後体幹2, 0) AS 後体幹2,
  COALESCE(E人体図.後腰2, 0) AS 後腰2,
  COALESCE(E人体図.後左肩2, 0) AS 後左肩2,
  COALESCE(E人体図.後左腕2, 0) AS 後左腕2,
  COALESCE(E人体図.後左足2, 0) AS 後左足2
FROM E_受療者票 AS E患者
  INNER JOIN M_管理 AS M管理 ON E患者.機関ID = M管理.機関ID
  INNER JOIN E_受療者票（傷病等） AS E傷病等 ON E患者.患者ID = E傷病等.患者ID
  INNER JOIN E_受療者票（保険証） AS E保険証 ON E患者.患者ID = E保険証.患者ID
  LEFT JOIN E_受療者票（施術） AS E施術 ON E患者.患者ID = E施術.患者ID
  LEFT JOIN E_受療者票（人体図） AS E人体図 ON E患者.患者ID = E人体図.患者ID;

-- The insurance card under names that do not collide with the sheet header or
-- Q_一括出力（E傷病等） (E患者ID apart), for Q_一括出力（施術録_表面）.
CREATE VIEW "Q_一括出力（E保険証）" AS
SELECT
  E保険証.患者ID AS E患者ID,
  E保険証.被保険者証記号,
  E保険証.被保険者証番号,
  E保険証.被保険者名,
  E保険証.被保険者ｶﾅ,
  E保険証.性別 AS 被保険者性別,
  E保険証.生年月日（年号） AS 被保険者生年月日（年号）,
  E保険証.生年月日（年） AS 被保険者生年月日（年）,
  E保険証.生年月日（月） AS 被保険者生年月日（月）,
  E保険証.生年月日（日） AS 被保険者生年月日（日）,
  E保険証.郵便番号 AS 被保険者郵便番号,
  E保険証.住所 AS 被保険者住所,
  E保険証.電話番号 AS 被保険者電話番号,
  E保険証.資格取得（年）,
  E保険証.資格取得（月）,
  E保険証.資格取得（日）,
  M資格取得年号.年号名 AS 資格取得（年号名）,
  E保険証.有効期限（年）,
  E保険証.有効期限（月）,
  E保険証.有効期限（日）,
  M有効期限年号.年号名 AS 有効期限（年号名）,
  E保険証.事業所の名称,
  E保険証.事業所の所在地,
  E保険証.保険者番号,
  E保険証.保険者名,
  E保険証.保険者所在地,
  E保険証.患者住所,
  E保険証.患者郵便番号,
  E保険証.患者電話番号
FROM E_受療者票（保険証） AS E保険証
  LEFT JOIN M_年号 AS M資格取得年号 ON E保険証.資格取得（年号） = M資格取得年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M有効期限年号 ON E保険証.有効期限（年号） = M有効期限年号.年号ｺｰﾄﾞ;

-- Fee-calculation settings of each sheet. The first-visit date appears twice,
-- keeping the column order its readers expect; readers by name take the first.
CREATE VIEW "Q_一括出力（印刷前処理）" AS
SELECT
  E患者.患者ID,
  E患者.施術種別,
  E患者.ﾏｯｻｰｼﾞ部位数,
  E患者.ﾏｯｻｰｼﾞ部位数2,
  E患者.温罨法等,
  E患者.変形徒手肢数,
  E患者.鍼灸施術内容ｺｰﾄﾞ,
  E患者.鍼灸電療,
  E患者.往療種別,
  E患者.まる福種別,
  E患者.（まる福）自己負担,
  E患者.（まる福）自己負担額,
  COALESCE(M保険種別.料金FLG, 0) AS 保険種別_料金FLG,
  E患者.負担割合 AS 負担割合,
  E傷病等.初療年月日（年号）,
  E傷病等.初療年月日（年）,
  E傷病等.初療年月日（月）,
  E傷病等.初療年月日（日）,
  E患者.施術所距離,
  E患者.施術所特別地域FLG,
  E患者.保険種別ｺｰﾄﾞ,
  E患者.初検料FLG,
  E傷病等.初療年月日（年号） AS 初療年月日（年号）,
  M年号.年号名 AS 初療年月日（年号名）,
  E傷病等.初療年月日（年） AS 初療年月日（年）,
  E傷病等.初療年月日（月） AS 初療年月日（月）,
  E傷病等.初療年月日（日） AS 初療年月日（日）,
  COALESCE(E傷病等.施術報告書FLG, 0) AS 施術報告書交付FLG,
  E傷病等.交付日（日）,
  CASE WHEN E人体図.前体幹 = 1 OR E人体図.後首 = 1 OR E人体図.後体幹 = 1 OR E人体図.後腰 = 1 THEN 1 ELSE 0 END AS "@躰幹",
  CASE WHEN E人体図.前右腕 = 1 OR E人体図.後右肩 = 1 OR E人体図.後右腕 = 1 THEN 1 ELSE 0 END AS "@右上肢",
  CASE WHEN E人体図.前左腕 = 1 OR E人体図.後左肩 = 1 OR E人体図.後左腕 = 1 THEN 1 ELSE 0 END AS "@左上肢",
  CASE WHEN E人体図.前右足 = 1 OR E人体図.後右足 = 1 THEN 1 ELSE 0 END AS "@右下肢",
  CASE WHEN E人体図.前左足 = 1 OR E人体図.後左足 = 1 THEN 1 ELSE 0 END AS "@左下肢",
  CASE WHEN E人体図.前体幹2 = 1 OR E人体図.後首2 = 1 OR E人体図.後体幹2 = 1 OR E人体図.後腰2 = 1 THEN 1 ELSE 0 END AS "@躰幹2",
  CASE WHEN E人体図.前右腕2 = 1 OR E人体図.後右肩2 = 1 OR E人体図.後右腕2 = 1 THEN 1 ELSE 0 END AS "@右上肢2",
  CASE WHEN E人体図.前左腕2 = 1 OR E人体図.後左肩2 = 1 OR E人体図.後左腕2 = 1 THEN 1 ELSE 0 END AS "@左上肢2",
  CASE WHEN E人体図.前右足2 = 1 OR E人体図.後右足2 = 1 THEN 1 ELSE 0 END AS "@右下肢2",
  CASE WHEN E人体図.前左足2 = 1 OR E人体図.後左足2 = 1 THEN 1 ELSE 0 END AS "@左下肢2",
  E患者.変形徒手（右上肢）,
  E患者.変形徒手（左上肢）,
  E患者.変形徒手（右下肢）,
  E患者.変形徒手（左下肢）,
  E患者.委任欄氏名FLG
FROM E_受療者票 AS E患者
  INNER JOIN E_受療者票（傷病等） AS E傷病等 ON E患者.患者ID = E傷病等.患者ID
  INNER JOIN E_受療者票（人体図） AS E人体図 ON E患者.患者ID = E人体図.患者ID
  INNER JOIN M_保険種別 AS M保険種別 ON E患者.保険種別ｺｰﾄﾞ = M保険種別.保険種別ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M年号 ON E傷病等.初療年月日（年号） = M年号.年号ｺｰﾄﾞ;

-- Everything the claim form prints, one row per sheet of every institution.
-- 保険種別ｺｰﾄﾞ comes twice (sheet and kind, equal by the join); readers take
-- the first.
CREATE VIEW "Q_一括出力（レセプト）" AS
SELECT
  E患者.*,
  M生年年号.年号名 AS 生年年号名,
  M保険種別.保険種別ｺｰﾄﾞ,
  M保険種別.保険種別名,
  M保険種別.保険制度,
  M保険種別.老人保健FLG,
  M保険種別.ﾚｾﾌﾟﾄ支払機関,
  M保険種別.ﾚｾﾌﾟﾄ代理人,
  E保険証.保険者番号,
  E保険証.保険者名,
  E保険証.被保険者証記号,
  E保険証.被保険者証番号,
  E保険証.被保険者名,
  E保険証.被保険者ｶﾅ,
  E保険証.性別 AS 被保険者性別,
  E保険証.生年月日（年号） AS 被保険者生年月日（年号）,
  E保険証.生年月日（年） AS 被保険者生年月日（年）,
  E保険証.生年月日（月） AS 被保険者生年月日（月）,
  E保険証.生年月日（日） AS 被保険者生年月日（日）,
  E保険証.郵便番号,
  E保険証.住所,
  E保険証.住所ｶﾅ,
  E保険証.電話番号,
  E保険証.患者住所,
  E保険証.患者郵便番号,
  E保険証.患者電話番号,
  E保険証.事業所の名称,
  E保険証.事業所の所在地,
  E傷病等.傷病名,
  E傷病等.傷病名（その他）,
  E傷病等.傷病名（付記）,
  E傷病等.主要症状,
  E傷病等.ﾚｾﾌﾟﾄ摘要,
  E傷病等.発病原因,
  E傷病等.業務上その他,
  E傷病等.発病原因理由,
  E傷病等.その経過,
  E傷病等.発病年月日（年号）,
  E傷病等.発病年月日（年）,
  E傷病等.発病年月日（月）,
  E傷病等.発病年月日（日）,
  M初療年号.年号名 AS 初療年月日（年号名）,
  E傷病等.初療年月日（年）,
  E傷病等.初療年月日（月）,
  E傷病等.初療年月日（日）,
  E傷病等.同意医師名,
  E傷病等.同意医師病院名,
  E傷病等.同意医師所在地,
  M同意年号.年号名 AS 同意年月日（年号名）,
  E傷病等.同意年月日（年）,
  E傷病等.同意年月日（月）,
  E傷病等.同意年月日（日）,
  M同意自年号.年号名 AS 同意要加療期間年月日_自（年号名）,
  E傷病等.同意要加療期間年月日_自（年）,
  E傷病等.同意要加療期間年月日_自（月）,
  E傷病等.同意要加療期間年月日_自（日）,
  M同意至年号.年号名 AS 同意要加療期間年月日_至（年号名）,
  E傷病等.同意要加療期間年月日_至（年）,
  E傷病等.同意要加療期間年月日_至（月）,
  E傷病等.同意要加療期間年月日_至（日）,
  M保険種別.制度FLG,
  E傷病等.施術報告書FLG,
  E傷病等.交付日（年号）,
  M交付年号.年号名 AS 交付年号名,
  E傷病等.交付日（年）,
  E傷病等.交付日（月）,
  E傷病等.交付日（日）,
  E傷病等.前回交付日（年号）,
  M前回交付年号.年号名 AS 前回交付年号名,
  E傷病等.前回交付日（年）,
  E傷病等.前回交付日（月）,
  E傷病等.施術報告書（内容）,
  E傷病等.施術報告書（経過）,
  E傷病等.施術報告書（特記）,
  E傷病等.施術報告書（平均）
FROM E_受療者票 AS E患者
  INNER JOIN E_受療者票（保険証） AS E保険証 ON E患者.患者ID = E保険証.患者ID
  INNER JOIN M_保険種別 AS M保険種別 ON E患者.保険種別ｺｰﾄﾞ = M保険種別.保険種別ｺｰﾄﾞ
  INNER JOIN E_受療者票（傷病等） AS E傷病等 ON E患者.患者ID = E傷病等.患者ID
  LEFT JOIN M_年号 AS M初療年号 ON E傷病等.初療年月日（年号） = M初療年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M同意年号 ON E傷病等.同意年月日（年号） = M同意年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M同意自年号 ON E傷病等.同意要加療期間年月日_自（年号） = M同意自年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M同意至年号 ON E傷病等.同意要加療期間年月日_至（年号） = M同意至年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M生年年号 ON E患者.生年月日（年号） = M生年年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M交付年号 ON E傷病等.交付日（年号） = M交付年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M前回交付年号 ON E傷病等.前回交付日（年号） = M前回交付年号.年号ｺｰﾄﾞ;

-- The 31-day grid and home-visit order of each sheet; readers filter on "@患者ID"
-- (both tables bring a 患者ID of their own).
CREATE VIEW "Q_一括出力（施術）" AS
SELECT
  E_受療者票（施術）.患者ID AS "@患者ID",
  E_受療者票（施術）.*,
  E_受療者票（往療順）.*
FROM E_受療者票（施術）
  INNER JOIN E_受療者票（往療順） ON E_受療者票（施術）.患者ID = E_受療者票（往療順）.患者ID;

-- The illness part of each sheet with the era names, keyed by E患者ID.
CREATE VIEW "Q_一括出力（E傷病等）" AS
SELECT
  E傷病等.患者ID AS E患者ID,
  E傷病等.傷病名,
  E傷病等.傷病名（その他）,
  E傷病等.主要症状,
  E傷病等.発病原因,
  E傷病等.業務上その他,
  E傷病等.既往症,
  E傷病等.症状,
  E傷病等.経過等1,
  E傷病等.経過等2,
  E傷病等.施術録備考,
  E傷病等.発病年月日（年号）,
  E傷病等.発病年月日（年）,
  E傷病等.発病年月日（月）,
  E傷病等.発病年月日（日）,
  E傷病等.初療年月日（年号）,
  E傷病等.初療年月日（年）,
  E傷病等.初療年月日（月）,
  E傷病等.初療年月日（日）,
  E傷病等.同意医師名,
  E傷病等.同意医師ｶﾅ,
  E傷病等.同意医師病院名,
  E傷病等.同意医師所在地,
  E傷病等.同意医師電話番号,
  E傷病等.同意年月日（年号）,
  E傷病等.同意年月日（年）,
  E傷病等.同意年月日（月）,
  E傷病等.同意年月日（日）,
  E傷病等.同意要加療期間年月日_自（年号）,
  E傷病等.同意要加療期間年月日_自（年）,
  E傷病等.同意要加療期間年月日_自（月）,
  E傷病等.同意要加療期間年月日_自（日）,
  E傷病等.同意要加療期間年月日_至（年号）,
  E傷病等.同意要加療期間年月日_至（年）,
  E傷病等.同意要加療期間年月日_至（月）,
  E傷病等.同意要加療期間年月日_至（日）,
  E傷病等.傷病名（付記） AS 傷病名（付記）,
  M初療年号.年号名 AS 初療年月日（年号名）,
  M同意年号.年号名 AS 同意年月日（年号名）,
  M同意自年号.年号名 AS 同意要加療期間年月日_自（年号名）,
  M同意至年号.年号名 AS 同意要加療期間年月日_至（年号名）,
  E傷病等.状態記入書（必要な理由） AS 状態記入書（必要な理由）
FROM E_受療者票（傷病等） AS E傷病等
  LEFT JOIN M_年号 AS M同意年号 ON E傷病等.同意年月日（年号） = M同意年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M同意自年号 ON E傷病等.同意要加療期間年月日_自（年号） = M同意自年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M同意至年号 ON E傷病等.同意要加療期間年月日_至（年号） = M同意至年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M初療年号 ON E傷病等.初療年月日（年号） = M初療年号.年号ｺｰﾄﾞ;

-- Front page of the treatment record, current institution only. The kind and the
-- calendar are outer joins: a sheet without them is still printed, with Null
-- there. Both card and illness views bring E患者ID; the first keeps the name.
-- 実日数 counts the days treated, a day with massage and deformity correction
-- (施術 and 施術B) once, as the claim counts them; 実日数1 and 実日数2 are the
-- sums of the two kinds.
CREATE VIEW "Q_一括出力（施術録_表面）" AS
SELECT
  E患者.*,
  Q保険証.*,
  Q傷病等.*,
  M保険種別.保険種別名,
  M保険種別.老人保健FLG,
  M保険種別.保険制度,
  E施術.施術1+E施術.施術2+E施術.施術3+E施術.施術4+E施術.施術5+E施術.施術6+E施術.施術7+E施術.施術8+E施術.施術9+E施術.施術10+E施術.施術11+E施術.施術12+E施術.施術13+E施術.施術14+E施術.施術15+E施術.施術16+E施術.施術17+E施術.施術18+E施術.施術19+E施術.施術20+E施術.施術21+E施術.施術22+E施術.施術23+E施術.施術24+E施術.施術25+E施術.施術26+E施術.施術27+E施術.施術28+E施術.施術29+E施術.施術30+E施術.施術31 AS 実日数1,
  E施術.施術B1+E施術.施術B2+E施術.施術B3+E施術.施術B4+E施術.施術B5+E施術.施術B6+E施術.施術B7+E施術.施術B8+E施術.施術B9+E施術.施術B10+E施術.施術B11+E施術.施術B12+E施術.施術B13+E施術.施術B14+E施術.施術B15+E施術.施術B16+E施術.施術B17+E施術.施術B18+E施術.施術B19+E施術.施術B20+E施術.施術B21+E施術.施術B22+E施術.施術B23+E施術.施術B24+E施術.施術B25+E施術.施術B26+E施術.施術B27+E施術.施術B28+E施術.施術B29+E施術.施術B30+E施術.施術B31 AS 実日数2,
  CASE WHEN E施術.患者ID IS NULL THEN NULL ELSE
    CASE WHEN E施術.施術1 > 0 OR E施術.施術B1 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術2 > 0 OR E施術.施術B2 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術3 > 0 OR E施術.施術B3 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術4 > 0 OR E施術.施術B4 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術5 > 0 OR E施術.施術B5 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術6 > 0 OR E施術.施術B6 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術7 > 0 OR E施術.施術B7 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術8 > 0 OR E施術.施術B8 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術9 > 0 OR E施術.施術B9 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術10 > 0 OR E施術.施術B10 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術11 > 0 OR E施術.施術B11 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術12 > 0 OR E施術.施術B12 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術13 > 0 OR E施術.施術B13 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術14 > 0 OR E施術.施術B14 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術15 > 0 OR E施術.施術B15 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術16 > 0 OR E施術.施術B16 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術17 > 0 OR E施術.施術B17 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術18 > 0 OR E施術.施術B18 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術19 > 0 OR E施術.施術B19 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術20 > 0 OR E施術.施術B20 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術21 > 0 OR E施術.施術B21 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術22 > 0 OR E施術.施術B22 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術23 > 0 OR E施術.施術B23 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術24 > 0 OR E施術.施術B24 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術25 > 0 OR E施術.施術B25 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術26 > 0 OR E施術.施術B26 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術27 > 0 OR E施術.施術B27 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術28 > 0 OR E施術.施術B28 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術29 > 0 OR E施術.施術B29 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術30 > 0 OR E施術.施術B30 > 0 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術31 > 0 OR E施術.施術B31 > 0 THEN 1 ELSE 0 END
  END AS 実日数
FROM E_受療者票 AS E患者
  INNER JOIN M_管理 AS M管理 ON E患者.機関ID = M管理.機関ID
  INNER JOIN Q_一括出力（E保険証） AS Q保険証 ON E患者.患者ID = Q保険証.E患者ID
  INNER JOIN Q_一括出力（E傷病等） AS Q傷病等 ON Q傷病等.E患者ID = E患者.患者ID
  LEFT JOIN M_保険種別 AS M保険種別 ON E患者.保険種別ｺｰﾄﾞ = M保険種別.保険種別ｺｰﾄﾞ
  LEFT JOIN E_受療者票（施術） AS E施術 ON E患者.患者ID = E施術.患者ID;

-- What the batch program counts, current institution only.
CREATE VIEW "Q_一括出力（件数確認）" AS
SELECT
  E患者.患者ID,
  E患者.患者名,
  E患者.往療種別,
  M保険種別.保険制度,
  E患者.まる福種別,
  M保険種別.表紙FLG,
  M保険種別.ﾚｾﾌﾟﾄ用紙,
  E患者.施術所距離,
  E患者.ﾚｾﾌﾟﾄ患家名,
  E患者.一括出力FLG,
  M保険種別.制度FLG,
  E傷病等.施術報告書FLG,
  E施術.施術1+E施術.施術2+E施術.施術3+E施術.施術4+E施術.施術5+E施術.施術6+E施術.施術7+E施術.施術8+E施術.施術9+E施術.施術10+E施術.施術11+E施術.施術12+E施術.施術13+E施術.施術14+E施術.施術15+E施術.施術16+E施術.施術17+E施術.施術18+E施術.施術19+E施術.施術20+E施術.施術21+E施術.施術22+E施術.施術23+E施術.施術24+E施術.施術25+E施術.施術26+E施術.施術27+E施術.施術28+E施術.施術29+E施術.施術30+E施術.施術31 AS 実日数1,
  E施術.施術B1+E施術.施術B2+E施術.施術B3+E施術.施術B4+E施術.施術B5+E施術.施術B6+E施術.施術B7+E施術.施術B8+E施術.施術B9+E施術.施術B10+E施術.施術B11+E施術.施術B12+E施術.施術B13+E施術.施術B14+E施術.施術B15+E施術.施術B16+E施術.施術B17+E施術.施術B18+E施術.施術B19+E施術.施術B20+E施術.施術B21+E施術.施術B22+E施術.施術B23+E施術.施術B24+E施術.施術B25+E施術.施術B26+E施術.施術B27+E施術.施術B28+E施術.施術B29+E施術.施術B30+E施術.施術B31 AS 実日数2,
  E施術.施術1+E施術.施術2+E施術.施術3+E施術.施術4+E施術.施術5+E施術.施術6+E施術.施術7+E施術.施術8+E施術.施術9+E施術.施術10+E施術.施術11+E施術.施術12+E施術.施術13+E施術.施術14+E施術.施術15+E施術.施術16+E施術.施術17+E施術.施術18+E施術.施術19+E施術.施術20+E施術.施術21+E施術.施術22+E施術.施術23+E施術.施術24+E施術.施術25+E施術.施術26+E施術.施術27+E施術.施術28+E施術.施術29+E施術.施術30+E施術.施術31+E施術.施術B1+E施術.施術B2+E施術.施術B3+E施術.施術B4+E施術.施術B5+E施術.施術B6+E施術.施術B7+E施術.施術B8+E施術.施術B9+E施術.施術B10+E施術.施術B11+E施術.施術B12+E施術.施術B13+E施術.施術B14+E施術.施術B15+E施術.施術B16+E施術.施術B17+E施術.施術B18+E施術.施術B19+E施術.施術B20+E施術.施術B21+E施術.施術B22+E施術.施術B23+E施術.施術B24+E施術.施術B25+E施術.施術B26+E施術.施術B27+E施術.施術B28+E施術.施術B29+E施術.施術B30+E施術.施術B31 AS 実日数
FROM E_受療者票 AS E患者
  INNER JOIN M_保険種別 AS M保険種別 ON E患者.保険種別ｺｰﾄﾞ = M保険種別.保険種別ｺｰﾄﾞ
  INNER JOIN M_管理 AS M管理 ON E患者.機関ID = M管理.機関ID
  INNER JOIN E_受療者票（施術） AS E施術 ON E患者.患者ID = E施術.患者ID
  INNER JOIN E_受療者票（傷病等） AS E傷病等 ON E患者.患者ID = E傷病等.患者ID;

-- The patients of the current institution.
CREATE VIEW "Q_一括出力（患者）" AS
SELECT
  E患者.患者ID,
  E患者.患者名,
  E患者.ﾌﾘｶﾞﾅ,
  E患者.転帰,
  E_受療者票（傷病等）.施術経過所見 AS 施術経過所見,
  E患者.一括出力FLG AS 一括出力FLG,
  E施術.施術1+E施術.施術2+E施術.施術3+E施術.施術4+E施術.施術5+E施術.施術6+E施術.施術7+E施術.施術8+E施術.施術9+E施術.施術10+E施術.施術11+E施術.施術12+E施術.施術13+E施術.施術14+E施術.施術15+E施術.施術16+E施術.施術17+E施術.施術18+E施術.施術19+E施術.施術20+E施術.施術21+E施術.施術22+E施術.施術23+E施術.施術24+E施術.施術25+E施術.施術26+E施術.施術27+E施術.施術28+E施術.施術29+E施術.施術30+E施術.施術31 AS 実日数1,
  E施術.施術B1+E施術.施術B2+E施術.施術B3+E施術.施術B4+E施術.施術B5+E施術.施術B6+E施術.施術B7+E施術.施術B8+E施術.施術B9+E施術.施術B10+E施術.施術B11+E施術.施術B12+E施術.施術B13+E施術.施術B14+E施術.施術B15+E施術.施術B16+E施術.施術B17+E施術.施術B18+E施術.施術B19+E施術.施術B20+E施術.施術B21+E施術.施術B22+E施術.施術B23+E施術.施術B24+E施術.施術B25+E施術.施術B26+E施術.施術B27+E施術.施術B28+E施術.施術B29+E施術.施術B30+E施術.施術B31 AS 実日数2,
  E施術.施術1+E施術.施術2+E施術.施術3+E施術.施術4+E施術.施術5+E施術.施術6+E施術.施術7+E施術.施術8+E施術.施術9+E施術.施術10+E施術.施術11+E施術.施術12+E施術.施術13+E施術.施術14+E施術.施術15+E施術.施術16+E施術.施術17+E施術.施術18+E施術.施術19+E施術.施術20+E施術.施術21+E施術.施術22+E施術.施術23+E施術.施術24+E施術.施術25+E施術.施術26+E施術.施術27+E施術.施術28+E施術.施術29+E施術.施術30+E施術.施術31+E施術.施術B1+E施術.施術B2+E施術.施術B3+E施術.施術B4+E施術.施術B5+E施術.施術B6+E施術.施術B7+E施術.施術B8+E施術.施術B9+E施術.施術B10+E施術.施術B11+E施術.施術B12+E施術.施術B13+E施術.施術B14+E施術.施術B15+E施術.施術B16+E施術.施術B17+E施術.施術B18+E施術.施術B19+E施術.施術B20+E施術.施術B21+E施術.施術B22+E施術.施術B23+E施術.施術B24+E施術.施術B25+E施術.施術B26+E施術.施術B27+E施術.施術B28+E施術.施術B29+E施術.施術B30+E施術.施術B31 AS 実日数
FROM E_受療者票 AS E患者
  INNER JOIN M_管理 AS M管理 ON E患者.機関ID = M管理.機関ID
  INNER JOIN E_受療者票（施術） AS E施術 ON E患者.患者ID = E施術.患者ID
  INNER JOIN E_受療者票（傷病等） ON E患者.患者ID = E_受療者票（傷病等）.患者ID;

-- Receipt fields, current institution only.
CREATE VIEW "Q_一括出力（領収書）" AS
SELECT
  E患者.患者ID AS 患者ID,
  M年号.年号名 AS 領収書（年号名）,
  E患者.領収書（年）,
  E患者.領収書（月）,
  E患者.領収書（日）,
  E患者.領収書（材料代）,
  領収書（その他名）,
  E患者.領収書（その他）,
  E患者.領収書（形式）,
  E患者.領収書（備考）,
  E患者.一括出力FLG,
  E_受療者票（施術）.施術1+E_受療者票（施術）.施術2+E_受療者票（施術）.施術3+E_受療者票（施術）.施術4+E_受療者票（施術）.施術5+E_受療者票（施術）.施術6+E_受療者票（施術）.施術7+E_受療者票（施術）.施術8+E_受療者票（施術）.施術9+E_受療者票（施術）.施術10+E_受療者票（施術）.施術11+E_受療者票（施術）.施術12+E_受療者票（施術）.施術13+E_受療者票（施術）.施術14+E_受療者票（施術）.施術15+E_受療者票（施術）.施術16+E_受療者票（施術）.施術17+E_受療者票（施術）.施術18+E_受療者票（施術）.施術19+E_受療者票（施術）.施術20+E_受療者票（施術）.施術21+E_受療者票（施術）.施術22+E_受療者票（施術）.施術23+E_受療者票（施術）.施術24+E_受療者票（施術）.施術25+E_受療者票（施術）.施術26+E_受療者票（施術）.施術27+E_受療者票（施術）.施術28+E_受療者票（施術）.施術29+E_受療者票（施術）.施術30+E_受療者票（施術）.施術31 AS 実日数1,
  E_受療者票（施術）.施術B1+E_受療者票（施術）.施術B2+E_受療者票（施術）.施術B3+E_受療者票（施術）.施術B4+E_受療者票（施術）.施術B5+E_受療者票（施術）.施術B6+E_受療者票（施術）.施術B7+E_受療者票（施術）.施術B8+E_受療者票（施術）.施術B9+E_受療者票（施術）.施術B10+E_受療者票（施術）.施術B11+E_受療者票（施術）.施術B12+E_受療者票（施術）.施術B13+E_受療者票（施術）.施術B14+E_受療者票（施術）.施術B15+E_受療者票（施術）.施術B16+E_受療者票（施術）.施術B17+E_受療者票（施術）.施術B18+E_受療者票（施術）.施術B19+E_受療者票（施術）.施術B20+E_受療者票（施術）.施術B21+E_受療者票（施術）.施術B22+E_受療者票（施術）.施術B23+E_受療者票（施術）.施術B24+E_受療者票（施術）.施術B25+E_受療者票（施術）.施術B26+E_受療者票（施術）.施術B27+E_受療者票（施術）.施術B28+E_受療者票（施術）.施術B29+E_受療者票（施術）.施術B30+E_受療者票（施術）.施術B31 AS 実日数2,
  E_受療者票（施術）.施術1+E_受療者票（施術）.施術2+E_受療者票（施術）.施術3+E_受療者票（施術）.施術4+E_受療者票（施術）.施術5+E_受療者票（施術）.施術6+E_受療者票（施術）.施術7+E_受療者票（施術）.施術8+E_受療者票（施術）.施術9+E_受療者票（施術）.施術10+E_受療者票（施術）.施術11+E_受療者票（施術）.施術12+E_受療者票（施術）.施術13+E_受療者票（施術）.施術14+E_受療者票（施術）.施術15+E_受療者票（施術）.施術16+E_受療者票（施術）.施術17+E_受療者票（施術）.施術18+E_受療者票（施術）.施術19+E_受療者票（施術）.施術20+E_受療者票（施術）.施術21+E_受療者票（施術）.施術22+E_受療者票（施術）.施術23+E_受療者票（施術）.施術24+E_受療者票（施術）.施術25+E_受療者票（施術）.施術26+E_受療者票（施術）.施術27+E_受療者票（施術）.施術28+E_受療者票（施術）.施術29+E_受療者票（施術）.施術30+E_受療者票（施術）.施術31+E_受療者票（施術）.施術B1+E_受療者票（施術）.施術B2+E_受療者票（施術）.施術B3+E_受療者票（施術）.施術B4+E_受療者票（施術）.施術B5+E_受療者票（施術）.施術B6+E_受療者票（施術）.施術B7+E_受療者票（施術）.施術B8+E_受療者票（施術）.施術B9+E_受療者票（施術）.施術B10+E_受療者票（施術）.施術B11+E_受療者票（施術）.施術B12+E_受療者票（施術）.施術B13+E_受療者票（施術）.施術B14+E_受療者票（施術）.施術B15+E_受療者票（施術）.施術B16+E_受療者票（施術）.施術B17+E_受療者票（施術）.施術B18+E_受療者票（施術）.施術B19+E_受療者票（施術）.施術B20+E_受療者票（施術）.施術B21+E_受療者票（施術）.施術B22+E_受療者票（施術）.施術B23+E_受療者票（施術）.施術B24+E_受療者票（施術）.施術B25+E_受療者票（施術）.施術B26+E_受療者票（施術）.施術B27+E_受療者票（施術）.施術B28+E_受療者票（施術）.施術B29+E_受療者票（施術）.施術B30+E_受療者票（施術）.施術B31 AS 実日数
FROM E_受療者票 AS E患者
  INNER JOIN M_管理 AS M管理 ON E患者.機関ID = M管理.機関ID
  LEFT JOIN M_年号 AS M年号 ON E患者.領収書（年号） = M年号.年号ｺｰﾄﾞ
  INNER JOIN E_受療者票（施術） ON E患者.患者ID = E_受療者票（施術）.患者ID;

-- The current institution's sheets with home visits (往療種別 1).
CREATE VIEW "Q_一括出力（往療内訳表）" AS
SELECT
  E患者.患者ID,
  E患者.患者名,
  E患者.ﾌﾘｶﾞﾅ,
  E患者.往療理由,
  E患者.往療種別,
  E患者.往療理由1,
  E患者.往療理由2,
  E患者.往療理由3,
  E患者.要介護度,
  E患者.まる福種別,
  E保険証.住所 AS 住所,
  E保険証.患者住所 AS 患者住所,
  E患者.一括出力FLG AS 一括出力FLG,
  E施術.施術1+E施術.施術2+E施術.施術3+E施術.施術4+E施術.施術5+E施術.施術6+E施術.施術7+E施術.施術8+E施術.施術9+E施術.施術10+E施術.施術11+E施術.施術12+E施術.施術13+E施術.施術14+E施術.施術15+E施術.施術16+E施術.施術17+E施術.施術18+E施術.施術19+E施術.施術20+E施術.施術21+E施術.施術22+E施術.施術23+E施術.施術24+E施術.施術25+E施術.施術26+E施術.施術27+E施術.施術28+E施術.施術29+E施術.施術30+E施術.施術31 AS 実日数1,
  E施術.施術B1+E施術.施術B2+E施術.施術B3+E施術.施術B4+E施術.施術B5+E施術.施術B6+E施術.施術B7+E施術.施術B8+E施術.施術B9+E施術.施術B10+E施術.施術B11+E施術.施術B12+E施術.施術B13+E施術.施術B14+E施術.施術B15+E施術.施術B16+E施術.施術B17+E施術.施術B18+E施術.施術B19+E施術.施術B20+E施術.施術B21+E施術.施術B22+E施術.施術B23+E施術.施術B24+E施術.施術B25+E施術.施術B26+E施術.施術B27+E施術.施術B28+E施術.施術B29+E施術.施術B30+E施術.施術B31 AS 実日数2,
  E施術.施術1+E施術.施術2+E施術.施術3+E施術.施術4+E施術.施術5+E施術.施術6+E施術.施術7+E施術.施術8+E施術.施術9+E施術.施術10+E施術.施術11+E施術.施術12+E施術.施術13+E施術.施術14+E施術.施術15+E施術.施術16+E施術.施術17+E施術.施術18+E施術.施術19+E施術.施術20+E施術.施術21+E施術.施術22+E施術.施術23+E施術.施術24+E施術.施術25+E施術.施術26+E施術.施術27+E施術.施術28+E施術.施術29+E施術.施術30+E施術.施術31+E施術.施術B1+E施術.施術B2+E施術.施術B3+E施術.施術B4+E施術.施術B5+E施術.施術B6+E施術.施術B7+E施術.施術B8+E施術.施術B9+E施術.施術B10+E施術.施術B11+E施術.施術B12+E施術.施術B13+E施術.施術B14+E施術.施術B15+E施術.施術B16+E施術.施術B17+E施術.施術B18+E施術.施術B19+E施術.施術B20+E施術.施術B21+E施術.施術B22+E施術.施術B23+E施術.施術B24+E施術.施術B25+E施術.施術B26+E施術.施術B27+E施術.施術B28+E施術.施術B29+E施術.施術B30+E施術.施術B31 AS 実日数
FROM E_受療者票 AS E患者
  INNER JOIN E_受療者票（施術） AS E施術 ON E患者.患者ID = E施術.患者ID
  INNER JOIN M_管理 AS M管理 ON E患者.機関ID = M管理.機関ID
  INNER JOIN E_受療者票（保険証） AS E保険証 ON E患者.患者ID = E保険証.患者ID
WHERE E患者.往療種別 = 1;

-- One sheet's calendar with the practitioner numbers and visit groups.
CREATE VIEW "Q_受療者票（施術・往療順）" AS
SELECT
  E_受療者票（施術）.*,
  E往療順.往療順1,
  E往療順.往療順2,
  E往療順.往療順3,
  E往療順.往療順4,
  E往療順.往療順5,
  E往療順.往療順6,
  E往療順.往療順7,
  E往療順.往療順8,
  E往療順.往療順9,
  E往療順.往療順10,
  E往療順.往療順11,
  E往療順.往療順12,
  E往療順.往療順13,
  E往療順.往療順14,
  E往療順.往療順15,
  E往療順.往療順16,
  E往療順.往療順17,
  E往療順.往療順18,
  E往療順.往療順19,
  E往療順.往療順20,
  E往療順.往療順21,
  E往療順.往療順22,
  E往療順.往療順23,
  E往療順.往療順24,
  E往療順.往療順25,
  E往療順.往療順26,
  E往療順.往療順27,
  E往療順.往療順28,
  E往療順.往療順29,
  E往療順.往療順30,
  E往療順.往療順31,
  E往療順.同一算定1,
  E往療順.同一算定2,
  E往療順.同一算定3,
  E往療順.同一算定4,
  E往療順.同一算定5,
  E往療順.同一算定6,
  E往療順.同一算定7,
  E往療順.同一算定8,
  E往療順.同一算定9,
  E往療順.同一算定10,
  E往療順.同一算定11,
  E往療順.同一算定12,
  E往療順.同一算定13,
  E往療順.同一算定14,
  E往療順.同一算定15,
  E往療順.同一算定16,
  E往療順.同一算定17,
  E往療順.同一算定18,
  E往療順.同一算定19,
  E往療順.同一算定20,
  E往療順.同一算定21,
  E往療順.同一算定22,
  E往療順.同一算定23,
  E往療順.同一算定24,
  E往療順.同一算定25,
  E往療順.同一算定26,
  E往療順.同一算定27,
  E往療順.同一算定28,
  E往療順.同一算定29,
  E往療順.同一算定30,
  E往療順.同一算定31
FROM E_受療者票（施術）
  INNER JOIN E_受療者票（往療順） AS E往療順 ON E_受療者票（施術）.患者ID = E往療順.患者ID;

-- The treated sheets of every institution, with what the tally needs. The sheet
-- and the calendar both carry 患者ID; the tally orders by and reads the sheet's
-- one as "E患者.患者ID", and "E施術.患者ID" names the other, each placed just
-- before the columns of its table.
CREATE VIEW "Q_集計表" AS
SELECT
  E患者.患者ID AS "E患者.患者ID",
  E患者.*,
  M保険種別.保険種別名,
  M保険種別.保険制度,
  M保険種別.料金FLG,
  M保険種別.料金端数処理,
  M生年年号.年号名 AS 生年月日（年号名）,
  M発病年号.年号名 AS 初療年月日（年号名）,
  E傷病等.初療年月日（年）,
  E傷病等.初療年月日（月）,
  E傷病等.初療年月日（日）,
  E保険証.保険者番号,
  E保険証.保険者名,
  E保険証.被保険者証記号,
  E保険証.被保険者証番号,
  E保険証.被保険者名,
  E保険証.被保険者ｶﾅ,
  E傷病等.施術報告書FLG,
  E傷病等.交付日（日）,
  E施術.患者ID AS "E施術.患者ID",
  E施術.*
FROM E_受療者票 AS E患者
  INNER JOIN M_保険種別 AS M保険種別 ON E患者.保険種別ｺｰﾄﾞ = M保険種別.保険種別ｺｰﾄﾞ
  INNER JOIN E_受療者票（傷病等） AS E傷病等 ON E患者.患者ID = E傷病等.患者ID
  INNER JOIN E_受療者票（施術） AS E施術 ON E患者.患者ID = E施術.患者ID
  INNER JOIN E_受療者票（保険証） AS E保険証 ON E患者.患者ID = E保険証.患者ID
  LEFT JOIN M_年号 AS M発病年号 ON E傷病等.初療年月日（年号） = M発病年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M生年年号 ON E患者.生年月日（年号） = M生年年号.年号ｺｰﾄﾞ
WHERE (E施術.施術1+E施術.施術2+E施術.施術3+E施術.施術4+E施術.施術5+E施術.施術6+E施術.施術7+E施術.施術8+E施術.施術9+E施術.施術10+E施術.施術11+E施術.施術12+E施術.施術13+E施術.施術14+E施術.施術15+E施術.施術16+E施術.施術17+E施術.施術18+E施術.施術19+E施術.施術20+E施術.施術21+E施術.施術22+E施術.施術23+E施術.施術24+E施術.施術25+E施術.施術26+E施術.施術27+E施術.施術28+E施術.施術29+E施術.施術30+E施術.施術31+E施術.施術B1+E施術.施術B2+E施術.施術B3+E施術.施術B4+E施術.施術B5+E施術.施術B6+E施術.施術B7+E施術.施術B8+E施術.施術B9+E施術.施術B10+E施術.施術B11+E施術.施術B12+E施術.施術B13+E施術.施術B14+E施術.施術B15+E施術.施術B16+E施術.施術B17+E施術.施術B18+E施術.施術B19+E施術.施術B20+E施術.施術B21+E施術.施術B22+E施術.施術B23+E施術.施術B24+E施術.施術B25+E施術.施術B26+E施術.施術B27+E施術.施術B28+E施術.施術B29+E施術.施術B30+E施術.施術B31) <> 0;

-- The tally's reading of one sheet's calendar (the same columns as
-- Q_受療者票（施術・往療順）).
CREATE VIEW "Q_集計表（施術）" AS
SELECT
  E施術.*,
  E往療順.往療順1,
  E往療順.往療順2,
  E往療順.往療順3,
  E往療順.往療順4,
  E往療順.往療順5,
  E往療順.往療順6,
  E往療順.往療順7,
  E往療順.往療順8,
  E往療順.往療順9,
  E往療順.往療順10,
  E往療順.往療順11,
  E往療順.往療順12,
  E往療順.往療順13,
  E往療順.往療順14,
  E往療順.往療順15,
  E往療順.往療順16,
  E往療順.往療順17,
  E往療順.往療順18,
  E往療順.往療順19,
  E往療順.往療順20,
  E往療順.往療順21,
  E往療順.往療順22,
  E往療順.往療順23,
  E往療順.往療順24,
  E往療順.往療順25,
  E往療順.往療順26,
  E往療順.往療順27,
  E往療順.往療順28,
  E往療順.往療順29,
  E往療順.往療順30,
  E往療順.往療順31,
  E往療順.同一算定1,
  E往療順.同一算定2,
  E往療順.同一算定3,
  E往療順.同一算定4,
  E往療順.同一算定5,
  E往療順.同一算定6,
  E往療順.同一算定7,
  E往療順.同一算定8,
  E往療順.同一算定9,
  E往療順.同一算定10,
  E往療順.同一算定11,
  E往療順.同一算定12,
  E往療順.同一算定13,
  E往療順.同一算定14,
  E往療順.同一算定15,
  E往療順.同一算定16,
  E往療順.同一算定17,
  E往療順.同一算定18,
  E往療順.同一算定19,
  E往療順.同一算定20,
  E往療順.同一算定21,
  E往療順.同一算定22,
  E往療順.同一算定23,
  E往療順.同一算定24,
  E往療順.同一算定25,
  E往療順.同一算定26,
  E往療順.同一算定27,
  E往療順.同一算定28,
  E往療順.同一算定29,
  E往療順.同一算定30,
  E往療順.同一算定31
FROM E_受療者票（施術） AS E施術
  INNER JOIN E_受療者票（往療順） AS E往療順 ON E施術.患者ID = E往療順.患者ID;

-- The current institution with the control values: one row once M_管理.機関ID
-- names an existing institution, none otherwise.
CREATE VIEW "Q_施術者" AS
SELECT
  M_機関.*,
  M_管理.月度,
  M_管理.最大距離,
  M_管理.県番号,
  M_管理.会社名1,
  M_管理.会社名2,
  M_管理.年号ｺｰﾄﾞ,
  M_管理.往療基準距離,
  M_管理.往療料印刷FLG,
  M_管理.施術報告書交付料,
  M_管理.特別会費率
FROM M_管理
  INNER JOIN M_機関 ON M_管理.機関ID = M_機関.機関ID;

-- Every sheet of every institution with a complete birth date; 年 is the western
-- birth year and 月日 the text mmdd that the age lists compare with BETWEEN.
CREATE VIEW "Q_期末繰越（年齢更新）" AS
SELECT
  E_患者.機関ID AS 機関ID,
  COALESCE(M_機関.施術者名, '') AS "@施術者名",
  E_患者.患者ID,
  E_患者.患者名,
  M_年号.年号名 AS 年号名,
  E_患者.生年月日（年） AS 和暦年,
  M_年号.開始西暦 + E_患者.生年月日（年） AS 年,
  E_患者.生年月日（月） AS 月,
  E_患者.生年月日（日） AS 日,
  E_患者.年齢 AS 年齢,
  E_保険証.被保険者証記号,
  E_保険証.被保険者証番号,
  E_保険証.保険者番号,
  JCAT(FORMAT(E_患者.生年月日（月）,'00'), FORMAT(E_患者.生年月日（日）,'00')) AS 月日
FROM E_受療者票 AS E_患者
  INNER JOIN M_年号 ON E_患者.生年月日（年号） = M_年号.年号ｺｰﾄﾞ
  INNER JOIN E_受療者票（保険証） AS E_保険証 ON E_患者.患者ID = E_保険証.患者ID
  LEFT JOIN M_機関 ON E_患者.機関ID = M_機関.機関ID
WHERE E_患者.機関ID > 0
  AND E_患者.生年月日（年） <> 0
  AND E_患者.生年月日（月） <> 0
  AND E_患者.生年月日（日） <> 0;

-- Pairs of a doctor and a sheet whose consenting doctor bears his name (matched
-- by name alone), with the end of the consent period as a text date.
CREATE VIEW "Q_M主治者（印刷同意あり）" AS
SELECT
  M主治者.*,
  JCAT(COALESCE(M年号.開始西暦, 0) + E傷病等.同意要加療期間年月日_至（年）, '/',
       FORMAT(E傷病等.同意要加療期間年月日_至（月）,'00'), '/', FORMAT(E傷病等.同意要加療期間年月日_至（日）,'00')) AS 加療期間
FROM E_受療者票（傷病等） AS E傷病等
  INNER JOIN M_主治者 AS M主治者 ON E傷病等.同意医師名 = M主治者.医師名
  LEFT JOIN M_年号 AS M年号 ON E傷病等.同意要加療期間年月日_至（年号） = M年号.年号ｺｰﾄﾞ;

-- Every sheet of every institution with its consent dates; the doctor master
-- filters by doctor name and hospital.
CREATE VIEW "Q_M主治者（同意患者）" AS
SELECT
  E患者.患者ID,
  E患者.患者名,
  E傷病等.同意医師名,
  E傷病等.同意医師病院名,
  M同意年号.年号名 AS 同意年号名,
  E傷病等.同意年月日（年） AS 同意年,
  E傷病等.同意年月日（月） AS 同意月,
  E傷病等.同意年月日（日） AS 同意日,
  M同意要加療期間年号.年号名 AS 同意加療年号名,
  E傷病等.同意要加療期間年月日_至（年） AS 同意加療年,
  E傷病等.同意要加療期間年月日_至（月） AS 同意加療月,
  E傷病等.同意要加療期間年月日_至（日） AS 同意加療日,
  JCAT(COALESCE(M同意年号.開始西暦, 0) + E傷病等.同意年月日（年）, '/',
       FORMAT(E傷病等.同意年月日（月）,'00'), '/', FORMAT(E傷病等.同意年月日（日）,'00')) AS 同意日付
FROM E_受療者票 AS E患者
  INNER JOIN E_受療者票（傷病等） AS E傷病等 ON E患者.患者ID = E傷病等.患者ID
  LEFT JOIN M_年号 AS M同意年号 ON E傷病等.同意年月日（年号） = M同意年号.年号ｺｰﾄﾞ
  LEFT JOIN M_年号 AS M同意要加療期間年号 ON E傷病等.同意要加療期間年月日_至（年号） = M同意要加療期間年号.年号ｺｰﾄﾞ;

-- Sheets of every institution whose consent period ends on a valid date; the
-- lists choose the months that expire.
CREATE VIEW "Q_要加療期間期限切れリスト（同意）" AS
SELECT
  E患者.機関ID AS 機関ID,
  COALESCE(M機関.施術者名, '') AS "@施術者名",
  E傷病等.患者ID AS 患者ID,
  E患者.患者名 AS 患者名,
  E傷病等.傷病名,
  E傷病等.傷病名（その他）,
  E傷病等.傷病名（付記）,
  E傷病等.主要症状,
  E傷病等.同意医師名,
  E傷病等.同意医師病院名,
  JCAT(COALESCE(M年号.開始西暦, 0) + E傷病等.同意要加療期間年月日_至（年）, '/',
       FORMAT(E傷病等.同意要加療期間年月日_至（月）,'00'), '/', FORMAT(E傷病等.同意要加療期間年月日_至（日）,'00')) AS 要加療日,
  M年号.年号名 AS "@元号",
  E傷病等.同意要加療期間年月日_至（年） AS "@和暦年",
  COALESCE(M年号.開始西暦, 0) + E傷病等.同意要加療期間年月日_至（年） AS "@西暦年",
  E傷病等.同意要加療期間年月日_至（月） AS "@月",
  E傷病等.同意要加療期間年月日_至（日） AS "@日"
FROM E_受療者票（傷病等） AS E傷病等
  INNER JOIN M_年号 AS M年号 ON E傷病等.同意要加療期間年月日_至（年号） = M年号.年号ｺｰﾄﾞ
  INNER JOIN E_受療者票 AS E患者 ON E傷病等.患者ID = E患者.患者ID
  LEFT JOIN M_機関 AS M機関 ON E患者.機関ID = M機関.機関ID
WHERE E患者.機関ID > 0
  AND ISDATE(JCAT(COALESCE(M年号.開始西暦, 0) + E傷病等.同意要加療期間年月日_至（年）, '/',
       FORMAT(E傷病等.同意要加療期間年月日_至（月）,'00'), '/', FORMAT(E傷病等.同意要加療期間年月日_至（日）,'00'))) <> 0;

-- The current institution's sheets with the first-treatment date as text and one
-- presence mark per day. The date has no era guard: without a known era the
-- year is empty and the text starts with "/".
CREATE VIEW "Q_一括出力（件数確認／状態記入書）" AS
SELECT
  E傷病.患者ID AS 患者ID,
  JCAT(M年号.開始西暦 + E傷病.初療年月日（年）, '/',
       FORMAT(E傷病.初療年月日（月）,'00'), '/', FORMAT(E傷病.初療年月日（日）,'00')) AS 初療年月日,
  E傷病.初療年月日（日） AS 初療日,
  E患者.一括出力FLG,
  CASE WHEN E施術.施術1 + E施術.施術B1 >= 1 THEN 1 ELSE 0 END AS A1,
  CASE WHEN E施術.施術2 + E施術.施術B2 >= 1 THEN 1 ELSE 0 END AS A2,
  CASE WHEN E施術.施術3 + E施術.施術B3 >= 1 THEN 1 ELSE 0 END AS A3,
  CASE WHEN E施術.施術4 + E施術.施術B4 >= 1 THEN 1 ELSE 0 END AS A4,
  CASE WHEN E施術.施術5 + E施術.施術B5 >= 1 THEN 1 ELSE 0 END AS A5,
  CASE WHEN E施術.施術6 + E施術.施術B6 >= 1 THEN 1 ELSE 0 END AS A6,
  CASE WHEN E施術.施術7 + E施術.施術B7 >= 1 THEN 1 ELSE 0 END AS A7,
  CASE WHEN E施術.施術8 + E施術.施術B8 >= 1 THEN 1 ELSE 0 END AS A8,
  CASE WHEN E施術.施術9 + E施術.施術B9 >= 1 THEN 1 ELSE 0 END AS A9,
  CASE WHEN E施術.施術10 + E施術.施術B10 >= 1 THEN 1 ELSE 0 END AS A10,
  CASE WHEN E施術.施術11 + E施術.施術B11 >= 1 THEN 1 ELSE 0 END AS A11,
  CASE WHEN E施術.施術12 + E施術.施術B12 >= 1 THEN 1 ELSE 0 END AS A12,
  CASE WHEN E施術.施術13 + E施術.施術B13 >= 1 THEN 1 ELSE 0 END AS A13,
  CASE WHEN E施術.施術14 + E施術.施術B14 >= 1 THEN 1 ELSE 0 END AS A14,
  CASE WHEN E施術.施術15 + E施術.施術B15 >= 1 THEN 1 ELSE 0 END AS A15,
  CASE WHEN E施術.施術16 + E施術.施術B16 >= 1 THEN 1 ELSE 0 END AS A16,
  CASE WHEN E施術.施術17 + E施術.施術B17 >= 1 THEN 1 ELSE 0 END AS A17,
  CASE WHEN E施術.施術18 + E施術.施術B18 >= 1 THEN 1 ELSE 0 END AS A18,
  CASE WHEN E施術.施術19 + E施術.施術B19 >= 1 THEN 1 ELSE 0 END AS A19,
  CASE WHEN E施術.施術20 + E施術.施術B20 >= 1 THEN 1 ELSE 0 END AS A20,
  CASE WHEN E施術.施術21 + E施術.施術B21 >= 1 THEN 1 ELSE 0 END AS A21,
  CASE WHEN E施術.施術22 + E施術.施術B22 >= 1 THEN 1 ELSE 0 END AS A22,
  CASE WHEN E施術.施術23 + E施術.施術B23 >= 1 THEN 1 ELSE 0 END AS A23,
  CASE WHEN E施術.施術24 + E施術.施術B24 >= 1 THEN 1 ELSE 0 END AS A24,
  CASE WHEN E施術.施術25 + E施術.施術B25 >= 1 THEN 1 ELSE 0 END AS A25,
  CASE WHEN E施術.施術26 + E施術.施術B26 >= 1 THEN 1 ELSE 0 END AS A26,
  CASE WHEN E施術.施術27 + E施術.施術B27 >= 1 THEN 1 ELSE 0 END AS A27,
  CASE WHEN E施術.施術28 + E施術.施術B28 >= 1 THEN 1 ELSE 0 END AS A28,
  CASE WHEN E施術.施術29 + E施術.施術B29 >= 1 THEN 1 ELSE 0 END AS A29,
  CASE WHEN E施術.施術30 + E施術.施術B30 >= 1 THEN 1 ELSE 0 END AS A30,
  CASE WHEN E施術.施術31 + E施術.施術B31 >= 1 THEN 1 ELSE 0 END AS A31
FROM E_受療者票 AS E患者
  INNER JOIN E_受療者票（傷病等） AS E傷病 ON E患者.患者ID = E傷病.患者ID
  LEFT JOIN E_受療者票（施術） AS E施術 ON E患者.患者ID = E施術.患者ID
  INNER JOIN M_管理 AS M管理 ON E患者.機関ID = M管理.機関ID
  LEFT JOIN M_年号 AS M年号 ON E傷病.初療年月日（年号） = M年号.年号ｺｰﾄﾞ;

-- Every sheet of every institution with its birth date as text and its number of
-- treatment days: a day counts once when it has a first treatment or its second
-- value is exactly 1. No filter despite the name; the look-back asks for
-- 実日数 >= 16 itself.
CREATE VIEW "Q_状態記入書・頻回確認（16回以上）" AS
SELECT
  E施術.患者ID AS 患者ID,
  E患者.患者名 AS 患者名,
  JCAT(COALESCE(M年号.開始西暦, 0) + E患者.生年月日（年）, '/',
       FORMAT(E患者.生年月日（月）,'00'), '/', FORMAT(E患者.生年月日（日）,'00')) AS 生年月日,
  CASE WHEN E施術.施術1 >= 1 THEN 1 WHEN E施術.施術B1 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術2 >= 1 THEN 1 WHEN E施術.施術B2 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術3 >= 1 THEN 1 WHEN E施術.施術B3 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術4 >= 1 THEN 1 WHEN E施術.施術B4 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術5 >= 1 THEN 1 WHEN E施術.施術B5 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術6 >= 1 THEN 1 WHEN E施術.施術B6 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術7 >= 1 THEN 1 WHEN E施術.施術B7 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術8 >= 1 THEN 1 WHEN E施術.施術B8 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術9 >= 1 THEN 1 WHEN E施術.施術B9 = 1 THEN 1 ELSE 0 END AS 実日数1,
  CASE WHEN E施術.施術10 >= 1 THEN 1 WHEN E施術.施術B10 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術11 >= 1 THEN 1 WHEN E施術.施術B11 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術12 >= 1 THEN 1 WHEN E施術.施術B12 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術13 >= 1 THEN 1 WHEN E施術.施術B13 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術14 >= 1 THEN 1 WHEN E施術.施術B14 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術15 >= 1 THEN 1 WHEN E施術.施術B15 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術16 >= 1 THEN 1 WHEN E施術.施術B16 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術17 >= 1 THEN 1 WHEN E施術.施術B17 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術18 >= 1 THEN 1 WHEN E施術.施術B18 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術19 >= 1 THEN 1 WHEN E施術.施術B19 = 1 THEN 1 ELSE 0 END AS 実日数2,
  CASE WHEN E施術.施術20 >= 1 THEN 1 WHEN E施術.施術B20 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術21 >= 1 THEN 1 WHEN E施術.施術B21 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術22 >= 1 THEN 1 WHEN E施術.施術B22 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術23 >= 1 THEN 1 WHEN E施術.施術B23 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術24 >= 1 THEN 1 WHEN E施術.施術B24 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術25 >= 1 THEN 1 WHEN E施術.施術B25 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術26 >= 1 THEN 1 WHEN E施術.施術B26 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術27 >= 1 THEN 1 WHEN E施術.施術B27 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術28 >= 1 THEN 1 WHEN E施術.施術B28 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術29 >= 1 THEN 1 WHEN E施術.施術B29 = 1 THEN 1 ELSE 0 END AS 実日数3,
  CASE WHEN E施術.施術30 >= 1 THEN 1 WHEN E施術.施術B30 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術31 >= 1 THEN 1 WHEN E施術.施術B31 = 1 THEN 1 ELSE 0 END AS 実日数4,
  (CASE WHEN E施術.施術1 >= 1 THEN 1 WHEN E施術.施術B1 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術2 >= 1 THEN 1 WHEN E施術.施術B2 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術3 >= 1 THEN 1 WHEN E施術.施術B3 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術4 >= 1 THEN 1 WHEN E施術.施術B4 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術5 >= 1 THEN 1 WHEN E施術.施術B5 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術6 >= 1 THEN 1 WHEN E施術.施術B6 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術7 >= 1 THEN 1 WHEN E施術.施術B7 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術8 >= 1 THEN 1 WHEN E施術.施術B8 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術9 >= 1 THEN 1 WHEN E施術.施術B9 = 1 THEN 1 ELSE 0 END)
  + (CASE WHEN E施術.施術10 >= 1 THEN 1 WHEN E施術.施術B10 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術11 >= 1 THEN 1 WHEN E施術.施術B11 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術12 >= 1 THEN 1 WHEN E施術.施術B12 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術13 >= 1 THEN 1 WHEN E施術.施術B13 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術14 >= 1 THEN 1 WHEN E施術.施術B14 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術15 >= 1 THEN 1 WHEN E施術.施術B15 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術16 >= 1 THEN 1 WHEN E施術.施術B16 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術17 >= 1 THEN 1 WHEN E施術.施術B17 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術18 >= 1 THEN 1 WHEN E施術.施術B18 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術19 >= 1 THEN 1 WHEN E施術.施術B19 = 1 THEN 1 ELSE 0 END)
  + (CASE WHEN E施術.施術20 >= 1 THEN 1 WHEN E施術.施術B20 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術21 >= 1 THEN 1 WHEN E施術.施術B21 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術22 >= 1 THEN 1 WHEN E施術.施術B22 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術23 >= 1 THEN 1 WHEN E施術.施術B23 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術24 >= 1 THEN 1 WHEN E施術.施術B24 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術25 >= 1 THEN 1 WHEN E施術.施術B25 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術26 >= 1 THEN 1 WHEN E施術.施術B26 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術27 >= 1 THEN 1 WHEN E施術.施術B27 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術28 >= 1 THEN 1 WHEN E施術.施術B28 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術29 >= 1 THEN 1 WHEN E施術.施術B29 = 1 THEN 1 ELSE 0 END)
  + (CASE WHEN E施術.施術30 >= 1 THEN 1 WHEN E施術.施術B30 = 1 THEN 1 ELSE 0 END
    + CASE WHEN E施術.施術31 >= 1 THEN 1 WHEN E施術.施術B31 = 1 THEN 1 ELSE 0 END) AS 実日数
FROM E_受療者票（施術） AS E施術
  INNER JOIN E_受療者票 AS E患者 ON E施術.患者ID = E患者.患者ID
  LEFT JOIN M_年号 AS M年号 ON E患者.生年月日（年号） = M年号.年号ｺｰﾄﾞ;
