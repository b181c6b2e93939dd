-- The postal-code database (郵便番号.mdb). 郵便番号 is "123-4567"; one code may
-- stand for several addresses (the national file lists them all), so it is an
-- index, not a unique key. 住所ﾌﾘｶﾞﾅ keeps the half-width kana of the national file.
CREATE TABLE [M_郵便番号] (
    [郵便番号] TEXT,
    [住所] TEXT,
    [住所ﾌﾘｶﾞﾅ] TEXT
);

CREATE INDEX [M_郵便番号_郵便番号] ON [M_郵便番号] ([郵便番号]);
