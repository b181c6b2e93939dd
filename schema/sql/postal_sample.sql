-- A few addresses of the edition's prefecture, installed when no national
-- postal-code file is given, so that the demo practice's lookups answer.
INSERT INTO [M_郵便番号] VALUES ('780-0001', '岬野県岬野市本町', 'ﾐｻｷﾉｹﾝﾐｻｷﾉｼﾎﾝﾏﾁ');
INSERT INTO [M_郵便番号] VALUES ('780-0002', '岬野県岬野市駅前通', 'ﾐｻｷﾉｹﾝﾐｻｷﾉｼｴｷﾏｴﾄﾞｵﾘ');
INSERT INTO [M_郵便番号] VALUES ('780-0003', '岬野県岬野市県庁通', 'ﾐｻｷﾉｹﾝﾐｻｷﾉｼｹﾝﾁｮｳﾄﾞｵﾘ');
INSERT INTO [M_郵便番号] VALUES ('780-0011', '岬野県岬野市桜ケ丘', 'ﾐｻｷﾉｹﾝﾐｻｷﾉｼｻｸﾗｶﾞｵｶ');
INSERT INTO [M_郵便番号] VALUES ('780-0012', '岬野県岬野市緑町', 'ﾐｻｷﾉｹﾝﾐｻｷﾉｼﾐﾄﾞﾘﾏﾁ');
INSERT INTO [M_郵便番号] VALUES ('780-0021', '岬野県岬野市工業団地', 'ﾐｻｷﾉｹﾝﾐｻｷﾉｼｺｳｷﾞｮｳﾀﾞﾝﾁ');
INSERT INTO [M_郵便番号] VALUES ('781-0101', '岬野県汐見市港町', 'ﾐｻｷﾉｹﾝｼｵﾐｼﾐﾅﾄﾏﾁ');
INSERT INTO [M_郵便番号] VALUES ('781-0102', '岬野県汐見市潮風台', 'ﾐｻｷﾉｹﾝｼｵﾐｼｼｵｶｾﾞﾀﾞｲ');
INSERT INTO [M_郵便番号] VALUES ('781-0103', '岬野県汐見市灯台町', 'ﾐｻｷﾉｹﾝｼｵﾐｼﾄｳﾀﾞｲﾁｮｳ');
INSERT INTO [M_郵便番号] VALUES ('782-0201', '岬野県浜崎郡浜崎町中央', 'ﾐｻｷﾉｹﾝﾊﾏｻｷｸﾞﾝﾊﾏｻｷﾁｮｳﾁｭｳｵｳ');
INSERT INTO [M_郵便番号] VALUES ('782-0202', '岬野県浜崎郡浜崎町松原', 'ﾐｻｷﾉｹﾝﾊﾏｻｷｸﾞﾝﾊﾏｻｷﾁｮｳﾏﾂﾊﾞﾗ');
INSERT INTO [M_郵便番号] VALUES ('783-0301', '岬野県北浦郡北浦村', 'ﾐｻｷﾉｹﾝｷﾀｳﾗｸﾞﾝｷﾀｳﾗﾑﾗ');
