-- The form-style database (様式設定.mdb): one row, ID 0. Every column but ID is
-- a 0/1 switch. New claim forms (ﾚｾﾌﾟﾄ様式 1) and new consent forms (同意書 1)
-- are the designed choice; receipts on the templates' own paper (領収書 0).
CREATE TABLE [M_様式設定] (
    [ID] INTEGER PRIMARY KEY,
    [施術録（表面）] INTEGER DEFAULT 0,
    [施術録（裏面）] INTEGER DEFAULT 0,
    [まる福] INTEGER DEFAULT 0,
    [老人保健] INTEGER DEFAULT 0,
    [国民健保] INTEGER DEFAULT 0,
    [退職者] INTEGER DEFAULT 0,
    [市町村共済] INTEGER DEFAULT 0,
    [健康保険協] INTEGER DEFAULT 0,
    [健康保険組] INTEGER DEFAULT 0,
    [共済組合] INTEGER DEFAULT 0,
    [同意書] INTEGER DEFAULT 0,
    [ﾚｾﾌﾟﾄ様式] INTEGER DEFAULT 0,
    [領収書] INTEGER DEFAULT 0
);

INSERT INTO [M_様式設定] VALUES (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
