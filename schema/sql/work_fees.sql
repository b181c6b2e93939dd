-- Work tables that the fee calculation writes, and the views over its day rows
-- that the claim builders and the tally read. Rows go in positionally, so the
-- column order is part of each table's definition. Filler rows of the back
-- page carry only 患者ID, 行 and 往療番号, so no column but 患者ID is required.

-- One row per charged day of a patient's month.
CREATE TABLE [R_施術録（裏面）M] (
    患者ID TEXT,
    行 INTEGER,
    日 TEXT,
    日付 TEXT,
    初回種別 INTEGER,
    初検料 CURRENCY,
    料金1 CURRENCY,
    料金2 CURRENCY,
    料金3 CURRENCY,
    料金4 CURRENCY,
    往療番号 INTEGER,
    往療名 TEXT,
    往療住所 TEXT,
    往療距離 DOUBLE,
    往療料金 CURRENCY,
    特別地域料金 CURRENCY,
    訪問FLG INTEGER,
    施術者番号 INTEGER,
    施術報告書交付料 CURRENCY,
    合計金額 CURRENCY
);

-- The per-patient reads of the claim builders select a patient's day rows by
-- 患者ID while the rows of a whole batch stay in the table.
CREATE INDEX [R_施術録（裏面）M_患者ID] ON [R_施術録（裏面）M] ([患者ID]);

-- One row per home-visit origin of a patient's month, its days packed from 日1.
CREATE TABLE [R_施術録（裏面）O] (
    患者ID TEXT,
    往療番号 INTEGER,
    往療名 TEXT,
    往療住所 TEXT,
    往療距離 DOUBLE,
    日1 INTEGER,
    日2 INTEGER,
    日3 INTEGER,
    日4 INTEGER,
    日5 INTEGER,
    日6 INTEGER,
    日7 INTEGER,
    日8 INTEGER,
    日9 INTEGER,
    日10 INTEGER,
    日11 INTEGER,
    日12 INTEGER,
    日13 INTEGER,
    日14 INTEGER,
    日15 INTEGER,
    日16 INTEGER,
    日17 INTEGER,
    日18 INTEGER,
    日19 INTEGER,
    日20 INTEGER,
    日21 INTEGER,
    日22 INTEGER,
    日23 INTEGER,
    日24 INTEGER,
    日25 INTEGER,
    日26 INTEGER,
    日27 INTEGER,
    日28 INTEGER,
    日29 INTEGER,
    日30 INTEGER,
    日31 INTEGER
);

-- The day marks of the claim form's calendar box.
CREATE TABLE [R_レセプト（施術日）] (
    患者ID TEXT,
    日1 TEXT,
    日2 TEXT,
    日3 TEXT,
    日4 TEXT,
    日5 TEXT,
    日6 TEXT,
    日7 TEXT,
    日8 TEXT,
    日9 TEXT,
    日10 TEXT,
    日11 TEXT,
    日12 TEXT,
    日13 TEXT,
    日14 TEXT,
    日15 TEXT,
    日16 TEXT,
    日17 TEXT,
    日18 TEXT,
    日19 TEXT,
    日20 TEXT,
    日21 TEXT,
    日22 TEXT,
    日23 TEXT,
    日24 TEXT,
    日25 TEXT,
    日26 TEXT,
    日27 TEXT,
    日28 TEXT,
    日29 TEXT,
    日30 TEXT,
    日31 TEXT
);

-- Fee lines of the claim form by visit kind (施術1: massage set 1 or one art;
-- 施術2: massage set 2 or two arts), regions, hot compress, deformity, first visit, electrotherapy.
CREATE TABLE [R_レセプト（施術内容）] (
    患者ID TEXT,
    施術1通所単価 CURRENCY,
    施術1通所回数 INTEGER,
    施術1通所金額 CURRENCY,
    施術1訪問1単価 CURRENCY,
    施術1訪問1回数 INTEGER,
    施術1訪問1金額 CURRENCY,
    施術1訪問2単価 CURRENCY,
    施術1訪問2回数 INTEGER,
    施術1訪問2金額 CURRENCY,
    施術1訪問3単価 CURRENCY,
    施術1訪問3回数 INTEGER,
    施術1訪問3金額 CURRENCY,
    施術1訪問4単価 CURRENCY,
    施術1訪問4回数 INTEGER,
    施術1訪問4金額 CURRENCY,
    施術2通所単価 CURRENCY,
    施術2通所回数 INTEGER,
    施術2通所金額 CURRENCY,
    施術2訪問1単価 CURRENCY,
    施術2訪問1回数 INTEGER,
    施術2訪問1金額 CURRENCY,
    施術2訪問2単価 CURRENCY,
    施術2訪問2回数 INTEGER,
    施術2訪問2金額 CURRENCY,
    施術2訪問3単価 CURRENCY,
    施術2訪問3回数 INTEGER,
    施術2訪問3金額 CURRENCY,
    施術2訪問4単価 CURRENCY,
    施術2訪問4回数 INTEGER,
    施術2訪問4金額 CURRENCY,
    ﾏｯｻｰｼﾞ部位数 INTEGER,
    ﾏｯｻｰｼﾞ部位数2 INTEGER,
    躰幹回数 INTEGER,
    右上肢回数 INTEGER,
    左上肢回数 INTEGER,
    右下肢回数 INTEGER,
    左下肢回数 INTEGER,
    温罨単価 CURRENCY,
    温罨回数 INTEGER,
    温罨金額 CURRENCY,
    温電単価 CURRENCY,
    温電回数 INTEGER,
    温電金額 CURRENCY,
    変形徒手肢数 INTEGER,
    変形右上肢回数 INTEGER,
    変形左上肢回数 INTEGER,
    変形右下肢回数 INTEGER,
    変形左下肢回数 INTEGER,
    変形徒手単価 CURRENCY,
    変形徒手回数 INTEGER,
    変形徒手金額 CURRENCY,
    初検区分 INTEGER,
    初検料 CURRENCY,
    電気針FLG INTEGER,
    電気温灸器FLG INTEGER,
    電気光線器具FLG INTEGER,
    電療単価 CURRENCY,
    電療回数 INTEGER,
    電療金額 CURRENCY
);

-- Home-visit lines split at the clinic's base distance, and the special-area line.
CREATE TABLE [R_レセプト（往療）] (
    患者ID TEXT,
    往療距離 INTEGER,
    近距離単価 CURRENCY,
    近距離回数 INTEGER,
    近距離金額 CURRENCY,
    基準距離 INTEGER,
    遠距離単価 CURRENCY,
    遠距離回数 INTEGER,
    遠距離金額 CURRENCY,
    特別地域単価 CURRENCY,
    特別地域回数 INTEGER,
    特別地域金額 CURRENCY
);

-- Massage detail of the claim form (a row with 患者ID alone for acupuncture).
CREATE TABLE [R_レセプト（マッサージ）] (
    患者ID TEXT,
    施術1単価 CURRENCY,
    施術1部位数 INTEGER,
    施術1回数 INTEGER,
    施術1金額 CURRENCY,
    施術2単価 CURRENCY,
    施術2部位数 INTEGER,
    施術2回数 INTEGER,
    施術2金額 CURRENCY,
    温罨単価 CURRENCY,
    温罨回数 INTEGER,
    温罨金額 CURRENCY,
    温電単価 CURRENCY,
    温電回数 INTEGER,
    温電金額 CURRENCY,
    変形徒手単価 CURRENCY,
    変形徒手肢数 INTEGER,
    変形徒手回数 INTEGER,
    変形徒手金額 CURRENCY,
    躰幹単価 CURRENCY,
    躰幹回数 INTEGER,
    躰幹金額 CURRENCY,
    右上肢単価 CURRENCY,
    右上肢回数 INTEGER,
    右上肢金額 CURRENCY,
    左上肢単価 CURRENCY,
    左上肢回数 INTEGER,
    左上肢金額 CURRENCY,
    右下肢単価 CURRENCY,
    右下肢回数 INTEGER,
    右下肢金額 CURRENCY,
    左下肢単価 CURRENCY,
    左下肢回数 INTEGER,
    左下肢金額 CURRENCY,
    変形右上肢回数 INTEGER,
    変形右上肢金額 CURRENCY,
    変形左上肢回数 INTEGER,
    変形左上肢金額 CURRENCY,
    変形右下肢回数 INTEGER,
    変形右下肢金額 CURRENCY,
    変形左下肢回数 INTEGER,
    変形左下肢金額 CURRENCY
);

-- Acupuncture detail of the claim form (a row with 患者ID alone for massage).
CREATE TABLE [R_レセプト（鍼灸）] (
    患者ID TEXT,
    鍼灸施術内容ｺｰﾄﾞ INTEGER,
    初検料 CURRENCY,
    鍼単価 CURRENCY,
    鍼回数 INTEGER,
    鍼金額 CURRENCY,
    灸単価 CURRENCY,
    灸回数 INTEGER,
    灸金額 CURRENCY,
    鍼灸単価 CURRENCY,
    鍼灸回数 INTEGER,
    鍼灸金額 CURRENCY,
    電療日数 INTEGER,
    電気針FLG INTEGER,
    電気温灸器FLG INTEGER,
    電気光線器具FLG INTEGER,
    電療単価 CURRENCY,
    電療回数 INTEGER,
    電療金額 CURRENCY
);

-- The co-payment statement: one row per listed patient.
CREATE TABLE [R_一部負担金明細書] (
    患者ID TEXT,
    患者名 TEXT,
    ﾌﾘｶﾞﾅ TEXT,
    施術種別 INTEGER,
    まる福種別 INTEGER,
    施術日数 INTEGER,
    施術終了日（年号） TEXT,
    施術終了日 TEXT,
    一部負担額 CURRENCY,
    施術総料金 CURRENCY,
    施術所名 TEXT,
    施術者名 TEXT,
    施術所郵便番号 TEXT,
    施術所住所 TEXT,
    施術所電話番号 TEXT,
    施術所FAX番号 TEXT,
    初検料 CURRENCY,
    施術料0回数 INTEGER,
    施術料0金額 CURRENCY,
    施術料1回数 INTEGER,
    施術料1金額 CURRENCY,
    施術料2回数 INTEGER,
    施術料2金額 CURRENCY,
    施術料3回数 INTEGER,
    施術料3金額 CURRENCY,
    施術料4回数 INTEGER,
    施術料4金額 CURRENCY,
    電療回数 INTEGER,
    電療金額 CURRENCY,
    変形徒手回数 INTEGER,
    変形徒手金額 CURRENCY,
    温罨回数 INTEGER,
    温罨金額 CURRENCY,
    温電回数 INTEGER,
    温電金額 CURRENCY,
    特別地域回数 INTEGER,
    特別地域金額 CURRENCY,
    往療回数 INTEGER,
    往療金額 CURRENCY,
    施術報告書交付回数 INTEGER,
    施術報告書交付料 CURRENCY,
    鍼回数 INTEGER,
    鍼金額 CURRENCY,
    灸回数 INTEGER,
    灸金額 CURRENCY,
    鍼灸回数 INTEGER,
    鍼灸金額 CURRENCY,
    ﾏｯｻｰｼﾞ回数 INTEGER,
    ﾏｯｻｰｼﾞ金額 CURRENCY
);

-- Views over the day rows; filler rows carry no amounts and fall out of every
-- view. They are for readers of the whole table: the engine does not carry a
-- "WHERE 患者ID=?" into a view that groups, so a per-patient read in a loop
-- takes the same rows from fees/patientviews.h, which filters by 患者ID first.

-- One row per treatment day.
CREATE VIEW [Q_レセプト（施術日）] AS
SELECT 患者ID, 日, 往療距離, 訪問FLG, 往療名
FROM [R_施術録（裏面）M]
WHERE 合計金額 > 0;

-- One row per day with a first-visit fee.
CREATE VIEW [Q_レセプト（初検料）] AS
SELECT 患者ID, 日, 初検料
FROM [R_施術録（裏面）M]
WHERE 初検料 > 0;

-- Fee classes 1-4: one row per visit group and unit price.
CREATE VIEW [Q_レセプト（料金１）] AS
SELECT 患者ID, 訪問FLG, 料金1 AS 単価, COUNT(*) AS 回数, SUM(料金1) AS 料金
FROM [R_施術録（裏面）M]
WHERE 料金1 > 0
GROUP BY 患者ID, 訪問FLG, 料金1;

CREATE VIEW [Q_レセプト（料金２）] AS
SELECT 患者ID, 訪問FLG, 料金2 AS 単価, COUNT(*) AS 回数, SUM(料金2) AS 料金
FROM [R_施術録（裏面）M]
WHERE 料金2 > 0
GROUP BY 患者ID, 訪問FLG, 料金2;

CREATE VIEW [Q_レセプト（料金３）] AS
SELECT 患者ID, 訪問FLG, 料金3 AS 単価, COUNT(*) AS 回数, SUM(料金3) AS 料金
FROM [R_施術録（裏面）M]
WHERE 料金3 > 0
GROUP BY 患者ID, 訪問FLG, 料金3;

CREATE VIEW [Q_レセプト（料金４）] AS
SELECT 患者ID, 訪問FLG, 料金4 AS 単価, COUNT(*) AS 回数, SUM(料金4) AS 料金
FROM [R_施術録（裏面）M]
WHERE 料金4 > 0
GROUP BY 患者ID, 訪問FLG, 料金4;

-- Distance fees: one row per distance and fee.
CREATE VIEW [Q_レセプト（往療料）] AS
SELECT 患者ID, 往療距離, 往療料金, COUNT(*) AS 回数, SUM(往療料金) AS 料金
FROM [R_施術録（裏面）M]
WHERE 往療料金 > 0
GROUP BY 患者ID, 往療距離, 往療料金;

-- Special-area surcharges: one row per patient that has any.
CREATE VIEW [Q_レセプト（特別地域）] AS
SELECT 患者ID, COUNT(*) AS 回数, SUM(特別地域料金) AS 料金
FROM [R_施術録（裏面）M]
WHERE 特別地域料金 > 0
GROUP BY 患者ID;

-- Month totals of the co-payment statement: one row per claim row, from the
-- claim sub-tables (the report fee from the day rows); every number 0 when
-- there is nothing. Massage days are summed over every visit kind, since the
-- massage detail holds only the first unit price of each set. The report-fee
-- subqueries run once per claim row and find the patient's day rows through
-- the 患者ID index.
CREATE VIEW [Q_一部負担金明細書（一ヶ月分）] AS
SELECT
    r.患者ID AS 患者ID,
    r.患者名 AS 患者名,
    r.ﾌﾘｶﾞﾅ AS ﾌﾘｶﾞﾅ,
    IFNULL(r.施術種別, 0) AS 施術種別,
    IFNULL(r.まる福種別, 0) AS まる福種別,
    IFNULL(r.施術日数, 0) AS 施術日数,
    r.[施術終了日（年号）] AS [施術終了日（年号）],
    r.施術終了日 AS 施術終了日,
    IFNULL(r.一部負担額, 0) AS 一部負担額,
    IFNULL(r.施術総料金, 0) AS 施術総料金,
    r.施術所名 AS 施術所名,
    r.施術者名 AS 施術者名,
    r.施術所郵便番号 AS 施術所郵便番号,
    r.施術所住所 AS 施術所住所,
    r.施術所電話番号 AS 施術所電話番号,
    r.施術所FAX番号 AS 施術所FAX番号,
    IFNULL(c.初検料, 0) AS 初検料,
    IFNULL(c.施術1通所回数, 0) + IFNULL(c.施術2通所回数, 0) AS 施術料0回数計,
    IFNULL(c.施術1通所金額, 0) + IFNULL(c.施術2通所金額, 0) AS 施術料0金額計,
    IFNULL(c.施術1訪問1回数, 0) + IFNULL(c.施術2訪問1回数, 0) AS 施術料1回数計,
    IFNULL(c.施術1訪問1金額, 0) + IFNULL(c.施術2訪問1金額, 0) AS 施術料1金額計,
    IFNULL(c.施術1訪問2回数, 0) + IFNULL(c.施術2訪問2回数, 0) AS 施術料2回数計,
    IFNULL(c.施術1訪問2金額, 0) + IFNULL(c.施術2訪問2金額, 0) AS 施術料2金額計,
    IFNULL(c.施術1訪問3回数, 0) + IFNULL(c.施術2訪問3回数, 0) AS 施術料3回数計,
    IFNULL(c.施術1訪問3金額, 0) + IFNULL(c.施術2訪問3金額, 0) AS 施術料3金額計,
    IFNULL(c.施術1訪問4回数, 0) + IFNULL(c.施術2訪問4回数, 0) AS 施術料4回数計,
    IFNULL(c.施術1訪問4金額, 0) + IFNULL(c.施術2訪問4金額, 0) AS 施術料4金額計,
    IFNULL(c.電療回数, 0) AS 電療回数,
    IFNULL(c.電療金額, 0) AS 電療金額,
    IFNULL(c.変形徒手回数, 0) AS 変形徒手回数,
    IFNULL(c.変形徒手肢数, 0) AS 変形徒手肢数,
    IFNULL(c.変形徒手金額, 0) AS 変形徒手金額,
    IFNULL(c.温罨回数, 0) AS 温罨回数,
    IFNULL(c.温罨金額, 0) AS 温罨金額,
    IFNULL(c.温電回数, 0) AS 温電回数,
    IFNULL(c.温電金額, 0) AS 温電金額,
    IFNULL(h.特別地域回数, 0) AS 特別地域回数,
    IFNULL(h.特別地域金額, 0) AS 特別地域金額,
    IFNULL(h.近距離回数, 0) + IFNULL(h.遠距離回数, 0) AS 往療回数計,
    IFNULL(h.近距離金額, 0) + IFNULL(h.遠距離金額, 0) AS 往療金額計,
    IFNULL((SELECT COUNT(*) FROM [R_施術録（裏面）M] d
            WHERE d.患者ID = r.患者ID AND d.施術報告書交付料 > 0), 0) AS 施術報告書交付回数,
    IFNULL((SELECT SUM(d.施術報告書交付料) FROM [R_施術録（裏面）M] d
            WHERE d.患者ID = r.患者ID AND d.施術報告書交付料 > 0), 0) AS 施術報告書交付料,
    IFNULL(a.鍼回数, 0) AS 鍼回数,
    IFNULL(a.鍼金額, 0) AS 鍼金額,
    IFNULL(a.灸回数, 0) AS 灸回数,
    IFNULL(a.灸金額, 0) AS 灸金額,
    IFNULL(a.鍼灸回数, 0) AS 鍼灸回数,
    IFNULL(a.鍼灸金額, 0) AS 鍼灸金額,
    CASE WHEN IFNULL(r.施術種別, 0) = 0 THEN
        IFNULL(c.施術1通所回数, 0) + IFNULL(c.施術1訪問1回数, 0) + IFNULL(c.施術1訪問2回数, 0) + IFNULL(c.施術1訪問3回数, 0) + IFNULL(c.施術1訪問4回数, 0) + IFNULL(c.施術2通所回数, 0) + IFNULL(c.施術2訪問1回数, 0) + IFNULL(c.施術2訪問2回数, 0) + IFNULL(c.施術2訪問3回数, 0) + IFNULL(c.施術2訪問4回数, 0)
    ELSE 0 END AS ﾏ回数,
    CASE WHEN IFNULL(r.施術種別, 0) = 0 THEN
        IFNULL(c.施術1通所金額, 0) + IFNULL(c.施術1訪問1金額, 0) + IFNULL(c.施術1訪問2金額, 0) + IFNULL(c.施術1訪問3金額, 0) + IFNULL(c.施術1訪問4金額, 0) + IFNULL(c.施術2通所金額, 0) + IFNULL(c.施術2訪問1金額, 0) + IFNULL(c.施術2訪問2金額, 0) + IFNULL(c.施術2訪問3金額, 0) + IFNULL(c.施術2訪問4金額, 0)
    ELSE 0 END AS ﾏ金額
FROM [R_レセプト] r
LEFT JOIN [R_レセプト（施術内容）] c ON c.患者ID = r.患者ID
LEFT JOIN [R_レセプト（往療）] h ON h.患者ID = r.患者ID
LEFT JOIN [R_レセプト（鍼灸）] a ON a.患者ID = r.患者ID;
