-- Work-side views that the printed forms and the print builders read. A
-- view here reads work tables only; the month data reaches it through the
-- rows the claim and front-page builders wrote.
--
-- Each is read once per build. The one-patient view groups nothing, so a
-- WHERE on 患者ID reaches the base tables; counts are correlated subqueries
-- on indexed columns, not a grouping of the whole table.

-- The claimed amount of each claim row: the month's total less the patient's
-- co-payment, which no column of R_レセプト holds. Placeholder rows of the
-- blank forms carry no amounts ('' or NULL) and give NULL, so nothing prints.
CREATE VIEW [Q_レセプト（請求額）] AS
SELECT 患者ID,
       CASE WHEN typeof(施術総料金) IN ('integer', 'real')
            THEN 施術総料金 - (CASE WHEN typeof(一部負担額) IN ('integer', 'real') THEN 一部負担額 ELSE 0 END)
       END AS 請求金額
FROM [R_レセプト];

-- Per patient of the receipts: what the patient pays for the month's treatment
-- (the own share with a welfare kind, else the co-payment), the further
-- amounts outside insurance, and their sum, the total the receipt shows. A
-- claim row without a month total (the amount-less receipt, a placeholder)
-- pays nothing here. The receipt batch drops the receipts whose 負担額 plus
-- その他額 is 0 or less.
CREATE VIEW [Q_一括出力（領収書）合計額] AS
SELECT 患者ID, 負担額, その他額, 負担額 + その他額 AS 合計額
FROM (SELECT r.患者ID AS 患者ID,
             IFNULL((SELECT CASE WHEN typeof(c.施術総料金) NOT IN ('integer', 'real') OR c.施術総料金 = 0 THEN 0
                          WHEN IFNULL(c.まる福種別, 0) <> 0 THEN IFNULL(c.自己負担額, 0)
                          ELSE IFNULL(c.一部負担額, 0) END
              FROM [R_レセプト] c WHERE c.患者ID = r.患者ID LIMIT 1), 0) AS 負担額,
             (CASE WHEN typeof(r.材料代) IN ('integer', 'real') THEN r.材料代 ELSE 0 END)
             + (CASE WHEN typeof(r.その他) IN ('integer', 'real') THEN r.その他 ELSE 0 END) AS その他額
      FROM [R_レセプト（領収書）] r);

CREATE INDEX [R_往療内訳表M_患者ID] ON [R_往療内訳表M] ([患者ID]);
CREATE INDEX [R_レセプト_患者ID] ON [R_レセプト] ([患者ID]);

-- Visit rows per patient of the breakdown; a header without visit rows
-- counts 0, so that patient gets one page of blank lines.
CREATE VIEW [Q_一括出力（往療内訳表）行数] AS
SELECT
  H.患者ID AS 患者ID,
  (SELECT COUNT(*) FROM [R_往療内訳表M] AS M WHERE M.患者ID = H.患者ID) AS 件数
FROM [R_往療内訳表H] AS H;

-- The condition statement's source for any patient with a claim row. The
-- claim row keeps the disease names joined with "、" and the other two
-- parts; the bare name is what is left when those (each with its "、") are
-- taken off the end, and nothing when it was empty.
CREATE VIEW [Q_一括出力（状態記入書／個別）] AS
SELECT
  C.患者ID AS 患者ID,
  COALESCE(C.患者名, '') AS 患者名,
  COALESCE(C.ﾌﾘｶﾞﾅ, '') AS ﾌﾘｶﾞﾅ,
  COALESCE(C.施術種別, 0) AS 施術種別,
  COALESCE(C.生年月日（年号）, 0) AS 生年月日（年号）,
  COALESCE(C.生年月日（表示）, '') AS 生年月日,
  COALESCE(C.制度FLG, 0) AS 制度別,
  trim(CASE WHEN length(C.傷病名（表示）) > (
      length(COALESCE(C.傷病名（その他）, '')) + (COALESCE(C.傷病名（その他）, '') <> '')
      + length(COALESCE(C.傷病名（付記）, '')) + (COALESCE(C.傷病名（付記）, '') <> ''))
    THEN substr(C.傷病名（表示）, 1, length(C.傷病名（表示）)
      - length(COALESCE(C.傷病名（その他）, '')) - (COALESCE(C.傷病名（その他）, '') <> '')
      - length(COALESCE(C.傷病名（付記）, '')) - (COALESCE(C.傷病名（付記）, '') <> ''))
    ELSE '' END) AS 傷病名,
  COALESCE(C.神経痛FLG, 0) AS [@傷病種別1],
  COALESCE(C.リウマチFLG, 0) AS [@傷病種別2],
  COALESCE(C.頸腕症候群FLG, 0) AS [@傷病種別3],
  COALESCE(C.五十肩FLG, 0) AS [@傷病種別4],
  COALESCE(C.腰痛症FLG, 0) AS [@傷病種別5],
  COALESCE(C.頸椎捻挫後遺症FLG, 0) AS [@傷病種別6],
  COALESCE(C.その他FLG, 0) AS [@傷病種別7],
  COALESCE(C.傷病名（その他）, '') AS [@傷病種別名7],
  trim(COALESCE(C.傷病名（付記）, '')) AS [@傷病名付記],
  COALESCE(C.初療年月日（表示）, '') AS 初療年月日,
  trim(COALESCE(F.状態記入書（必要な理由）, '')) AS 状態記入書,
  COALESCE(B.前右腕, 0) AS 前右腕,
  COALESCE(B.前右足, 0) AS 前右足,
  COALESCE(B.前体幹, 0) AS 前体幹,
  COALESCE(B.前左腕, 0) AS 前左腕,
  COALESCE(B.前左足, 0) AS 前左足,
  COALESCE(B.後右肩, 0) AS 後右肩,
  COALESCE(B.後右腕, 0) AS 後右腕,
  COALESCE(B.後右足, 0) AS 後右足,
  COALESCE(B.後首, 0) AS 後首,
  COALESCE(B.後体幹, 0) AS 後体幹,
  COALESCE(B.後腰, 0) AS 後腰,
  COALESCE(B.後左肩, 0) AS 後左肩,
  COALESCE(B.後左腕, 0) AS 後左腕,
  COALESCE(B.後左足, 0) AS 後左足,
  COALESCE(C.生年月日（西暦）, '') AS 生年月日（西暦）,
  COALESCE(C.初療年月日（西暦）, '') AS 初療年月日（西暦）,
  COALESCE(C.施術日数, 0) AS 施術日数,
  COALESCE(F.鍼FLG, 0) AS はりFLG,
  COALESCE(F.灸FLG, 0) AS きゅうFLG,
  COALESCE(F.ﾏｯｻｰｼﾞFLG, 0) AS ﾏｯｻｰｼﾞFLG,
  COALESCE(F.変形徒手FLG, 0) AS 変形徒手FLG,
  COALESCE(C.終了日（年号）, '') AS 申請日_年号,
  COALESCE(C.終了日（和暦）, '') AS 申請日,
  COALESCE(C.施術者名, '') AS 施術者名
FROM [R_レセプト] AS C
  LEFT JOIN [R_施術録（表面）] AS F ON F.患者ID = C.患者ID
  LEFT JOIN [R_施術録（人体図）] AS B ON B.患者ID = C.患者ID;

-- The batch patients that need a condition statement (W_一括出力・状態記入書).
CREATE VIEW [Q_一括出力（状態記入書）] AS
SELECT Q.*
FROM [Q_一括出力（状態記入書／個別）] AS Q
WHERE Q.患者ID IN (SELECT W.患者ID FROM [W_一括出力・状態記入書] AS W);
