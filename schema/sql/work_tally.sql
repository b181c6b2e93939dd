-- The tally's work tables. W_集計表 holds one row per tallied sheet and visited
-- month, written positionally by the tally run, so its column order is part of
-- its definition; every tally report reads it. R_月計帳 is the monthly tally's
-- one row, written by column name; its counts and amounts start at 0.

CREATE TABLE [W_集計表] (
    [月度] TEXT,
    [集計月度] DATE,
    [患者ID] TEXT,
    [患者名] TEXT,
    [ﾌﾘｶﾞﾅ] TEXT,
    [施術種別] INTEGER,
    [保険種別ｺｰﾄﾞ] INTEGER,
    [保険種別名] TEXT,
    [料金FLG] INTEGER,
    [本人・家族] INTEGER,
    [家族名] TEXT,
    [年齢FLG] INTEGER,
    [負担割合] INTEGER,
    [まる福種別] INTEGER,
    [保険者番号] TEXT,
    [保険者名] TEXT,
    [被保険者証記号] TEXT,
    [被保険者証番号] TEXT,
    [被保険者名] TEXT,
    [被保険者ﾌﾘｶﾞﾅ] TEXT,
    [転帰] INTEGER,
    [施術日数] INTEGER,
    [一部負担額] CURRENCY,
    [（まる福）自己負担額] CURRENCY,
    [自己負担額] CURRENCY,
    [施術総料金] CURRENCY,
    [初療日] INTEGER,
    [ﾏｯｻｰｼﾞ初回数] INTEGER,
    [ﾏｯｻｰｼﾞ初金額] CURRENCY,
    [ﾏｯｻｰｼﾞ回数] INTEGER,
    [ﾏｯｻｰｼﾞ金額] CURRENCY,
    [温罨回数] INTEGER,
    [温罨金額] CURRENCY,
    [温電回数] INTEGER,
    [温電金額] CURRENCY,
    [変形徒手回数] INTEGER,
    [変形徒手金額] CURRENCY,
    [鍼初回数] INTEGER,
    [鍼初金額] CURRENCY,
    [鍼回数] INTEGER,
    [鍼金額] CURRENCY,
    [灸初回数] INTEGER,
    [灸初金額] CURRENCY,
    [灸回数] INTEGER,
    [灸金額] CURRENCY,
    [鍼灸初回数] INTEGER,
    [鍼灸初金額] CURRENCY,
    [鍼灸回数] INTEGER,
    [鍼灸金額] CURRENCY,
    [電療回数] INTEGER,
    [電療金額] CURRENCY,
    [往療回数] INTEGER,
    [往療金額] CURRENCY,
    [特別地域回数] INTEGER,
    [特別地域金額] CURRENCY,
    [施術報告書交付料] CURRENCY,
    [ﾏｯｻｰｼﾞ部位数1] INTEGER,
    [ﾏｯｻｰｼﾞ部位数2] INTEGER,
    [変形徒手肢数] INTEGER,
    [温罨法FLG] INTEGER,
    [はりFLG] INTEGER,
    [きゅうFLG] INTEGER,
    [電療FLG] INTEGER,
    [往療FLG] INTEGER,
    [往療距離] TEXT,
    [レセプト回数] INTEGER,
    [返戻FLG] INTEGER,
    [印刷順] INTEGER,
    [請求先保険者番号] TEXT,
    [請求先保険者名] TEXT,
    [請求先県番号] TEXT,
    [総括票FLG] INTEGER,
    [償還FLG] INTEGER
);

CREATE TABLE [R_月計帳] (
    [集計月度] DATE,
    [件数] INTEGER DEFAULT 0,
    [往療回数] INTEGER DEFAULT 0,
    [往療金額] CURRENCY DEFAULT 0,
    [特別地域回数] INTEGER DEFAULT 0,
    [特別地域金額] CURRENCY DEFAULT 0,
    [施術報告書交付料回数] INTEGER DEFAULT 0,
    [施術報告書交付料] CURRENCY DEFAULT 0,
    [ﾏｯｻｰｼﾞ回数] INTEGER DEFAULT 0,
    [ﾏｯｻｰｼﾞ金額] CURRENCY DEFAULT 0,
    [温罨回数] INTEGER DEFAULT 0,
    [温罨金額] CURRENCY DEFAULT 0,
    [温電回数] INTEGER DEFAULT 0,
    [温電金額] CURRENCY DEFAULT 0,
    [変形徒手回数] INTEGER DEFAULT 0,
    [変形徒手金額] CURRENCY DEFAULT 0,
    [鍼初回数] INTEGER DEFAULT 0,
    [鍼初金額] CURRENCY DEFAULT 0,
    [鍼回数] INTEGER DEFAULT 0,
    [鍼金額] CURRENCY DEFAULT 0,
    [灸初回数] INTEGER DEFAULT 0,
    [灸初金額] CURRENCY DEFAULT 0,
    [灸回数] INTEGER DEFAULT 0,
    [灸金額] CURRENCY DEFAULT 0,
    [鍼灸初回数] INTEGER DEFAULT 0,
    [鍼灸初金額] CURRENCY DEFAULT 0,
    [鍼灸回数] INTEGER DEFAULT 0,
    [鍼灸金額] CURRENCY DEFAULT 0,
    [電療回数] INTEGER DEFAULT 0,
    [電療金額] CURRENCY DEFAULT 0,
    [労災_ﾏｯｻｰｼﾞ回数] INTEGER DEFAULT 0,
    [労災_ﾏｯｻｰｼﾞ金額] CURRENCY DEFAULT 0,
    [労災_温罨回数] INTEGER DEFAULT 0,
    [労災_温罨金額] CURRENCY DEFAULT 0,
    [労災_温電回数] INTEGER DEFAULT 0,
    [労災_温電金額] CURRENCY DEFAULT 0,
    [労災_変形徒手回数] INTEGER DEFAULT 0,
    [労災_変形徒手金額] CURRENCY DEFAULT 0,
    [労災_鍼初回数] INTEGER DEFAULT 0,
    [労災_鍼初金額] CURRENCY DEFAULT 0,
    [労災_鍼回数] INTEGER DEFAULT 0,
    [労災_鍼金額] CURRENCY DEFAULT 0,
    [労災_灸初回数] INTEGER DEFAULT 0,
    [労災_灸初金額] CURRENCY DEFAULT 0,
    [労災_灸回数] INTEGER DEFAULT 0,
    [労災_灸金額] CURRENCY DEFAULT 0,
    [労災_鍼灸初回数] INTEGER DEFAULT 0,
    [労災_鍼灸初金額] CURRENCY DEFAULT 0,
    [労災_鍼灸回数] INTEGER DEFAULT 0,
    [労災_鍼灸金額] CURRENCY DEFAULT 0,
    [労災_電療回数] INTEGER DEFAULT 0,
    [労災_電療金額] CURRENCY DEFAULT 0
);

-- The per-patient tally: one row per W_集計表 row, written positionally.
-- 温罨回数 is the hot-compress count with and without the electric light,
-- 施術金額 the eleven treatment classes without the massage first-visit fee,
-- 患者負担額 what the patient pays at the clinic (the whole fee on
-- reimbursement).
CREATE TABLE [R_月計帳（患者別）] (
    [月度] TEXT,
    [集計月度] DATE,
    [患者ID] TEXT,
    [患者名] TEXT,
    [ﾌﾘｶﾞﾅ] TEXT,
    [施術種別] INTEGER,
    [保険種別ｺｰﾄﾞ] INTEGER,
    [保険種別名] TEXT,
    [初療日] INTEGER,
    [施術日数] INTEGER,
    [温罨回数] INTEGER,
    [施術金額] CURRENCY,
    [特別地域回数] INTEGER,
    [特別地域金額] CURRENCY,
    [往療回数] INTEGER,
    [往療金額] CURRENCY,
    [施術報告書交付料] CURRENCY,
    [施術総料金] CURRENCY,
    [患者負担額] CURRENCY,
    [返戻FLG] INTEGER,
    [償還FLG] INTEGER
);

-- The daily tally: one row per charged day of a sheet, written positionally.
-- 施術料金 is the four fee classes of the day, 合計金額 the day's amount with
-- the report fee.
CREATE TABLE [R_月計帳（日別）] (
    [日] INTEGER,
    [患者ID] TEXT,
    [患者名] TEXT,
    [施術種別] INTEGER,
    [施術者番号] INTEGER,
    [初回種別] INTEGER,
    [施術料金] CURRENCY,
    [特別地域料金] CURRENCY,
    [往療料金] CURRENCY,
    [施術報告書交付料] CURRENCY,
    [合計金額] CURRENCY
);

-- The annual tally: one row per W_集計表 row left after the patient filter,
-- written positionally. 保険者負担額 is the total less the co-payment,
-- まる福負担額 the welfare part of the co-payment.
CREATE TABLE [R_月計帳（年間集計）] (
    [月度] TEXT,
    [集計月度] DATE,
    [患者ID] TEXT,
    [患者名] TEXT,
    [ﾌﾘｶﾞﾅ] TEXT,
    [施術種別] INTEGER,
    [保険種別ｺｰﾄﾞ] INTEGER,
    [保険種別名] TEXT,
    [初療日] INTEGER,
    [施術日数] INTEGER,
    [施術金額] CURRENCY,
    [特別地域回数] INTEGER,
    [特別地域金額] CURRENCY,
    [往療回数] INTEGER,
    [往療金額] CURRENCY,
    [施術報告書交付料] CURRENCY,
    [施術総料金] CURRENCY,
    [保険者負担額] CURRENCY,
    [まる福負担額] CURRENCY,
    [患者負担額] CURRENCY,
    [返戻FLG] INTEGER,
    [償還FLG] INTEGER
);

-- The day rows of the fee calculation with their patient's name and kind from
-- W_集計表, one row per day row, by day and patient. The fee columns carry the
-- full-width names the daily tally reads; every number is 0 rather than NULL.
-- The daily tally visits the current month alone, so W_集計表 holds one row per
-- patient; a patient without one (no tally row) is left out. So is the line of
-- a report that had no day of the month to stand on (日 empty): the list is
-- of days, and that line is no day.
CREATE VIEW [Q_集計表（日別）] AS
SELECT CAST(M.日 AS INTEGER) AS 日,
       M.患者ID AS 患者ID,
       W.患者名 AS 患者名,
       IFNULL(W.施術種別, 0) AS 施術種別,
       IFNULL(M.施術者番号, 0) AS 施術者番号,
       IFNULL(M.初回種別, 0) AS 初回種別,
       IFNULL(M.料金1, 0) AS 料金１,
       IFNULL(M.料金2, 0) AS 料金２,
       IFNULL(M.料金3, 0) AS 料金３,
       IFNULL(M.料金4, 0) AS 料金４,
       IFNULL(M.特別地域料金, 0) AS 特別地域料金,
       IFNULL(M.往療料金, 0) AS 往療料金,
       IFNULL(M.施術報告書交付料, 0) AS 施術報告書交付料,
       IFNULL(M.合計金額, 0) AS 合計金額
FROM [R_施術録（裏面）M] AS M
INNER JOIN [W_集計表] AS W ON W.患者ID = M.患者ID
WHERE M.日 <> ''
ORDER BY CAST(M.日 AS INTEGER), M.患者ID, M.行;

-- The claims agent's reports, each filled from W_集計表 by its builder.
-- Patient lines and group rows are written positionally, so the column order
-- of each table is part of its definition. The application tallies' counts and
-- amounts start at 0 where no claim falls; the summary list's separator and
-- filler lines and summary sheet I's filler rows leave their other columns NULL.

CREATE TABLE [R_月計帳（後高申請集計表）] (
    [月度] TEXT,
    [集計月度] DATE,
    [患者ID] TEXT,
    [患者名] TEXT,
    [施術種別] INTEGER,
    [負担割合] INTEGER,
    [保険者番号] TEXT,
    [保険者名] TEXT,
    [施術日数] INTEGER,
    [施術総料金] CURRENCY,
    [予備金額] CURRENCY,
    [鍼灸合計金額] CURRENCY,
    [ﾏｯｻｰｼﾞ合計金額] CURRENCY,
    [請求先保険者番号] TEXT,
    [請求先保険者名] TEXT,
    [請求先県番号] TEXT
);

CREATE TABLE [R_月計帳（国保申請集計表）] (
    [保険者番号] TEXT,
    [保険者名] TEXT,
    [県番号] TEXT,
    [区分] INTEGER,
    [件数（マ）] INTEGER DEFAULT 0,
    [施術料金（マ）] CURRENCY DEFAULT 0,
    [件数（鍼）] INTEGER DEFAULT 0,
    [施術料金（鍼）] CURRENCY DEFAULT 0
);

CREATE TABLE [R_月計帳（国保連合集計表）] (
    [県コード] TEXT,
    [県名] TEXT,
    [国保_件数] INTEGER DEFAULT 0,
    [国保_施術料金] CURRENCY DEFAULT 0,
    [退職_件数] INTEGER DEFAULT 0,
    [退職_施術料金] CURRENCY DEFAULT 0,
    [後高_件数] INTEGER DEFAULT 0,
    [後高_施術料金] CURRENCY DEFAULT 0
);

CREATE TABLE [R_月計帳（総括表）] (
    [月度] TEXT,
    [集計月度] DATE,
    [患者ID] TEXT,
    [患者名] TEXT,
    [ﾌﾘｶﾞﾅ] TEXT,
    [施術種別] INTEGER,
    [保険種別名] TEXT,
    [本人・家族] INTEGER,
    [家族名] TEXT,
    [負担割合] INTEGER,
    [まる福種別] INTEGER,
    [保険者番号] TEXT,
    [保険者名] TEXT,
    [被保険者証記号] TEXT,
    [被保険者証番号] TEXT,
    [被保険者名] TEXT,
    [被保険者ﾌﾘｶﾞﾅ] TEXT,
    [転帰] INTEGER,
    [施術日数] INTEGER,
    [施術総料金] CURRENCY,
    [鍼灸合計金額] CURRENCY,
    [ﾏｯｻｰｼﾞ合計金額] CURRENCY,
    [ﾏｯｻｰｼﾞ部位数1] INTEGER,
    [ﾏｯｻｰｼﾞ部位数2] INTEGER,
    [変形徒手肢数] INTEGER,
    [温罨法FLG] INTEGER,
    [はりFLG] INTEGER,
    [きゅうFLG] INTEGER,
    [電療FLG] INTEGER,
    [往療回数] INTEGER,
    [往療距離] TEXT,
    [レセプト回数] INTEGER,
    [返戻FLG] INTEGER,
    [印刷順] INTEGER,
    [負担区分] INTEGER,
    [請求先保険者番号] TEXT
);

CREATE TABLE [R_月計帳（総括票1）] (
    [保険者番号] TEXT,
    [請求先県番号] TEXT,
    [請求先保険者番号] TEXT,
    [保険者名] TEXT,
    [施術種別] INTEGER,
    [本人件数] INTEGER,
    [本人費用額] CURRENCY,
    [家族件数] INTEGER,
    [家族費用額] CURRENCY,
    [印刷順] INTEGER
);

CREATE TABLE [R_月計帳（総括票2）] (
    [請求先県番号] TEXT,
    [請求先保険者番号] TEXT,
    [保険者名] TEXT,
    [施術種別] INTEGER,
    [本人・家族] INTEGER,
    [件数] INTEGER,
    [施術料金] CURRENCY,
    [負担額] CURRENCY,
    [負担調整額] CURRENCY,
    [印刷順] INTEGER
);
