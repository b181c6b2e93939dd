-- Master rows that every month database comes with. The rows that depend on
-- the database's month (the control row, the era list flags and the fee rows,
-- M_変形徒手料金 included) are written by the schema library itself, from the month.

-- Relationships; the sheet stores the name. Row 7 is the one the 2024/10 update adds.
INSERT INTO [M_続柄] VALUES (1, '本人');
INSERT INTO [M_続柄] VALUES (2, '配偶者');
INSERT INTO [M_続柄] VALUES (3, '子');
INSERT INTO [M_続柄] VALUES (4, '父');
INSERT INTO [M_続柄] VALUES (5, '母');
INSERT INTO [M_続柄] VALUES (6, 'その他');
INSERT INTO [M_続柄] VALUES (7, '家族');

-- Home-visit reasons (free text on the sheet; these fill its list).
INSERT INTO [M_往療理由] VALUES (1, '独歩による公共交通機関を使っての外出が困難');
INSERT INTO [M_往療理由] VALUES (2, '認知症や視覚・内部・精神障害などにより単独での外出が困難');
INSERT INTO [M_往療理由] VALUES (3, '脳血管障害後遺症により歩行が困難');
INSERT INTO [M_往療理由] VALUES (4, '寝たきりの状態');
INSERT INTO [M_往療理由] VALUES (5, '施設入所中で外出が困難');

-- Acupuncture treatment contents (visit-count layout, three codes).
INSERT INTO [M_鍼灸施術] VALUES (1, '鍼');
INSERT INTO [M_鍼灸施術] VALUES (2, '灸');
INSERT INTO [M_鍼灸施術] VALUES (3, '鍼・灸');

-- Illness names of the illness page list. The first six are the ones the
-- claim form ticks by name.
INSERT INTO [M_傷病] VALUES (1, '神経痛');
INSERT INTO [M_傷病] VALUES (2, 'リウマチ');
INSERT INTO [M_傷病] VALUES (3, '頸腕症候群');
INSERT INTO [M_傷病] VALUES (4, '五十肩');
INSERT INTO [M_傷病] VALUES (5, '腰痛症');
INSERT INTO [M_傷病] VALUES (6, '頸椎捻挫後遺症');
INSERT INTO [M_傷病] VALUES (7, '坐骨神経痛');
INSERT INTO [M_傷病] VALUES (8, '筋麻痺');
INSERT INTO [M_傷病] VALUES (9, '関節拘縮');
INSERT INTO [M_傷病] VALUES (10, '脳血管障害後遺症による筋麻痺');
INSERT INTO [M_傷病] VALUES (11, '変形性膝関節症');
INSERT INTO [M_傷病] VALUES (12, '変形性腰椎症');

-- Insurance-card symbols offered on the card page.
INSERT INTO [M_被保険者証記号] VALUES (1, '岬');
INSERT INTO [M_被保険者証記号] VALUES (2, '汐');
INSERT INTO [M_被保険者証記号] VALUES (3, '浜');
INSERT INTO [M_被保険者証記号] VALUES (4, '北');
INSERT INTO [M_被保険者証記号] VALUES (5, '岬野');

-- Insurance kinds. Codes 1-7 are the seven claim families that batch printing
-- reads by code; 保険制度 names the form-style column of each. 制度FLG: 1 employee
-- insurance, 2 national health insurance, 3 late-elderly. ﾚｾﾌﾟﾄ代理人: 2 the agent,
-- 9 practitioner or delegate, 1 practitioner. ﾚｾﾌﾟﾄ支払機関: 2 the agent's account,
-- 1 the practice's. Workers' compensation and public assistance have no claim
-- form of this system (×) and no co-payment.
INSERT INTO [M_保険種別] VALUES (1, '後期高齢者', '老人保健', 1, 0, 3, 1, 0, 0, '○', 2, 2, 1);
INSERT INTO [M_保険種別] VALUES (2, '国民健保', '国民健保', 0, 0, 2, 1, 0, 0, '○', 2, 2, 1);
INSERT INTO [M_保険種別] VALUES (3, '退職者', '退職者', 0, 0, 2, 1, 0, 0, '○', 2, 2, 1);
INSERT INTO [M_保険種別] VALUES (4, '市町村共済', '市町村共済', 0, 0, 1, 0, 0, 0, '○', 9, 1, 1);
INSERT INTO [M_保険種別] VALUES (5, '健康保険（協）', '健康保険協', 0, 0, 1, 0, 0, 0, '○', 9, 1, 1);
INSERT INTO [M_保険種別] VALUES (6, '健康保険（組）', '健康保険組', 0, 0, 1, 0, 0, 0, '○', 9, 1, 1);
INSERT INTO [M_保険種別] VALUES (7, '共済組合', '共済組合', 0, 0, 1, 0, 0, 0, '○', 9, 1, 1);
INSERT INTO [M_保険種別] VALUES (8, '労災', '労災', 0, 1, 0, 0, 1, 0, '×', 1, 1, 0);
INSERT INTO [M_保険種別] VALUES (9, '生活保護', '生活保護', 0, 1, 0, 0, 0, 0, '×', 1, 1, 0);

-- Insurers of the edition's prefecture (number 39).
INSERT INTO [M_保険者番号] VALUES ('390013', '岬野市', '岬野県岬野市本町１－１');
INSERT INTO [M_保険者番号] VALUES ('390021', '汐見市', '岬野県汐見市港町２－３');
INSERT INTO [M_保険者番号] VALUES ('390039', '浜崎町', '岬野県浜崎郡浜崎町中央５');
INSERT INTO [M_保険者番号] VALUES ('67390012', '岬野市（退職者）', '岬野県岬野市本町１－１');
INSERT INTO [M_保険者番号] VALUES ('01390016', '全国健康保険協会岬野支部', '岬野県岬野市駅前通３－１０');
INSERT INTO [M_保険者番号] VALUES ('06390018', '岬野電機健康保険組合', '岬野県岬野市工業団地１');
INSERT INTO [M_保険者番号] VALUES ('31390012', '岬野県職員共済組合', '岬野県岬野市県庁通１');
INSERT INTO [M_保険者番号] VALUES ('32390011', '岬野県市町村職員共済組合', '岬野県岬野市県庁通２');

-- Late-elderly insurers; 保険者名 is the municipality the sheet shows.
INSERT INTO [M_保険者番号（後期高齢者）] VALUES ('39390015', '岬野市');
INSERT INTO [M_保険者番号（後期高齢者）] VALUES ('39390023', '汐見市');
INSERT INTO [M_保険者番号（後期高齢者）] VALUES ('39390031', '浜崎町');

-- Welfare (まる福) numbers and their municipalities.
INSERT INTO [M_福祉番号] VALUES ('81390012', '岬野市');
INSERT INTO [M_福祉番号] VALUES ('81390020', '汐見市');
INSERT INTO [M_福祉番号] VALUES ('82390011', '岬野市');
INSERT INTO [M_福祉番号] VALUES ('82390029', '汐見市');
INSERT INTO [M_福祉番号] VALUES ('83390010', '浜崎町');

-- Insurers whose claim settings differ from their kind's defaults.
INSERT INTO [M_印刷設定] VALUES ('06390018', 0, 1, 0, 1);
INSERT INTO [M_印刷設定] VALUES ('31390012', 0, 4, 0, 1);
INSERT INTO [M_印刷設定] VALUES ('32390011', 1, 0, 1, 0);

-- Claim destinations of the tallies.
INSERT INTO [M_保険請求先番号] VALUES ('390013', '39001', '岬野県国民健康保険団体連合会');
INSERT INTO [M_保険請求先番号] VALUES ('390021', '39001', '岬野県国民健康保険団体連合会');
INSERT INTO [M_保険請求先番号] VALUES ('390039', '39001', '岬野県国民健康保険団体連合会');
INSERT INTO [M_保険請求先番号] VALUES ('39390015', '39002', '岬野県後期高齢者医療広域連合');
INSERT INTO [M_保険請求先番号] VALUES ('39390023', '39002', '岬野県後期高齢者医療広域連合');
INSERT INTO [M_保険請求先番号] VALUES ('39390031', '39002', '岬野県後期高齢者医療広域連合');
