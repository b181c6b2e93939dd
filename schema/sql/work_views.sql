-- Work-side views that the printed forms read.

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
