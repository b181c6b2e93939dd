/*
 * Checks getProfileString and writeProfileString against real INI files in a temporary folder.
 * Each test plants exact bytes with writeBytes, calls the two functions by path, and then compares
 * either the text and count returned or the raw bytes left on disk. Reading and writing are tied
 * together: what a write stores must read back under the same section and key, and a refused write
 * must change nothing. Two tables, ReadCase and WriteCase, carry most of the rules, one row for
 * each rule or edge.
 */
#include "platform/profileini.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kb::ini::getProfileString;
using kb::ini::writeProfileString;

// A file that cannot be opened gives an empty array, so a missing file and an empty one look the
// same to the caller.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// ASSERT_TRUE needs a function returning void, and its failure leaves only this helper: the
// calling test is marked failed but runs on. The QFile closes at the end of the function, so the
// bytes are on disk before the caller reads the path.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class ProfileIniTest : public ::testing::Test
{
protected:
    // The default name is not ASCII, so nearly every test also covers file names outside ASCII.
    QString path(const QString &name = QStringLiteral("印字位置.INI")) const
    {
        return m_dir.filePath(name);
    }
    // GoogleTest builds a new fixture for each test, so each one starts in an empty folder, which
    // is deleted with the fixture.
    QTemporaryDir m_dir;
};

struct ReadCase
{
    const char *section;
    const char *key;
    const char *defaultText;
    // Counts like a C buffer with room for a terminator: at most size - 1 characters come back.
    // With size 5, "12.50" becomes "12.5"; sizes 1, 0 and below give empty text.
    int size;
    const char *expected;
    // Characters after the cut, not bytes and not the full length: six characters read with size 5
    // count as 4.
    int expectedCount;
};

// The rows below depend on details here: DATASOURCE stands twice, with blanks inside the first
// pair of brackets, so 202405 must win over 999999; NAME is missing from the first section, so a
// search running past the section's end would show; and the last line has no line end.
const char kSample[] =
    "; margins of the printed forms\r\n"
    "[施術録(表面)]\r\n"
    "TOPMARGIN=12.50\r\n"
    "  leftmargin =  1.5  \r\n"
    "Quoted=\"  a b  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "Empty=\r\n"
    "Bare\r\n"
    "名前=ケルボラ太郎\r\n"
    ";NOTE=commented out\r\n"
    "\r\n"
    "[ DATASOURCE ]\r\n"
    "NAME=202405\r\n"
    "[datasource]\r\n"
    "NAME=999999\r\n"
    "[PERSON]\r\n"
    "NO=12";

TEST_F(ProfileIniTest, ReadsLikeTheWindowsProfileReader)
{
    writeBytes(path(), kSample);
    const ReadCase cases[] = {
        {"施術録(表面)", "TOPMARGIN", "NG", 5, "12.5", 4}, // cut to size-1
        {"施術録(表面)", "TOPMARGIN", "NG", 10, "12.50", 5},
        {"施術録(表面)", "topMargin", "NG", 10, "12.50", 5}, // key case
        {"施術録(表面)", "LEFTMARGIN", "NG", 10, "1.5", 3},  // blanks trimmed
        {"施術録(表面)", "Quoted", "NG", 20, "  a b  ", 7},  // quotes removed, inside kept
        {"施術録(表面)", "Single", "NG", 20, "x", 1},
        {"施術録(表面)", "Mismatch", "NG", 20, "\"abc'", 5},
        {"施術録(表面)", "Empty", "NG", 10, "", 0},          // present but empty: no default
        {"施術録(表面)", "Bare", "NG", 10, "", 0},
        {"施術録(表面)", "名前", "NG", 5, "ケルボラ", 4},     // characters, not bytes
        {"施術録(表面)", "NOTE", "NG", 10, "NG", 2},         // comment is no key
        {"施術録(表面)", "NAME", "NG", 10, "NG", 2},         // key of another section
        {"datasource", "name", "NG", 10, "202405", 6},       // section case; first one wins
        {"PERSON", "NO", "NG", 10, "12", 2},                 // last line without line end
        {"PERSON", "MISSING", "NG", 10, "NG", 2},
        {"NOSUCH", "NO", "NG", 10, "NG", 2},
        {"NOSUCH", "NO", "NGNG", 3, "NG", 2},                // default cut as well
        {"NOSUCH", "NO", "NG  ", 10, "NG", 2},               // trailing blanks of default dropped
        {"PERSON", "NO", "NG", 1, "", 0},
        {"PERSON", "NO", "NG", 0, "", 0},
        {"PERSON", "NO", "NG", -3, "", 0},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
        // Starts as junk so that a reader leaving the value untouched fails, above all in the rows
        // that expect empty text.
        QString value = QStringLiteral("junk");
        const int count = getProfileString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                           QString::fromUtf8(c.defaultText), value, c.size, path());
        EXPECT_EQ(value, QString::fromUtf8(c.expected));
        EXPECT_EQ(count, c.expectedCount);
    }
}

TEST_F(ProfileIniTest, MissingFileGivesTheDefault)
{
    QString value;
    EXPECT_EQ(getProfileString("DATASOURCE", "NAME", "NG", value, 10, path("nothere.ini")), 2);
    EXPECT_EQ(value, "NG");
}

TEST_F(ProfileIniTest, AcceptsByteOrderMarkAndLfFiles)
{
    writeBytes(path(), "\xEF\xBB\xBF[SYSTEM]\nVERSION=20240601\nPREFECTURE=MISAKINO\n");
    QString value;
    EXPECT_EQ(getProfileString("SYSTEM", "VERSION", "NG", value, 10, path()), 8);
    EXPECT_EQ(value, "20240601");
    EXPECT_EQ(getProfileString("system", "prefecture", "NG", value, 10, path()), 8);
    EXPECT_EQ(value, "MISAKINO");
}

// In Shift_JIS the second byte of a character can equal an ASCII one: the fifth character of the
// first header is 0x92 followed by '['. That byte is no bracket, so the header is found only if
// the text is decoded as Shift_JIS.
TEST_F(ProfileIniTest, ReadsShiftJisFilesOfOlderInstallationsAndWritesThemBackAsUtf8)
{
    // The margin file as an older installation wrote it, in Shift_JIS.
    writeBytes(path(), QByteArray("[\x95\xDB\x8C\xAF\x90\xBF\x8B\x81\x92[\x90\x94\x8F\x88\x97\x9D]\r\nDAY=1\r\n[\x8A\xFA\x96\x96\x8CJ\x89z]\r\nPRINT=1\r\n"));
    QString value;
    EXPECT_EQ(getProfileString("保険請求端数処理", "DAY", "NG", value, 10, path()), 1);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(getProfileString("期末繰越", "PRINT", "NG", value, 10, path()), 1);
    EXPECT_EQ(value, "1");

    // A write keeps every entry and leaves the whole file in UTF-8.
    ASSERT_TRUE(writeProfileString("保険請求端数処理", "MONTH", "2", path()));
    // MONTH is new, so it goes after DAY, the last entry of its section. The second header, which
    // the write did not address, must come out in UTF-8 too, since one file cannot mix both
    // encodings and stay readable.
    EXPECT_EQ(readBytes(path()), QByteArray("[保険請求端数処理]\r\nDAY=1\r\nMONTH=2\r\n[期末繰越]\r\nPRINT=1\r\n"));
    EXPECT_EQ(getProfileString("期末繰越", "PRINT", "NG", value, 10, path()), 1);
}

struct WriteCase
{
    const char *name;
    const char *before; // nullptr: no file
    const char *section;
    const char *key;
    const char *value;
    // Compared byte for byte, so line ends, blank lines and a byte order mark count as well.
    const char *after;
};

TEST_F(ProfileIniTest, WritesTouchOnlyTheirOwnLine)
{
    // New lines take the file's own line end, and CRLF in a new file. An added key goes before the
    // comments and blank lines that lead to the next header, so "; about B" stays with [B]. A new
    // section is set off by one blank line: "x=1" without a line end gains two, a file already
    // ending in a blank line gains none. The bytes 0xFF 0xFE are not valid UTF-8 and must survive
    // unchanged.
    const WriteCase cases[] = {
        {"creates the file", nullptr, "保険請求端数処理", "DAY", "0",
         "[保険請求端数処理]\r\nDAY=0\r\n"},
        {"replaces the value only, keeping the key's spelling and spacing",
         "; c\r\n[A]\r\nx=1\r\n  Key = old\r\ny=2\r\n", "a", "KEY", "new",
         "; c\r\n[A]\r\nx=1\r\n  Key = new\r\ny=2\r\n"},
        {"replaces in the first of two like-named sections", "[A]\nK=1\n[a]\nK=2\n", "A", "K", "3",
         "[A]\nK=3\n[a]\nK=2\n"},
        {"gives a bare key its value", "[A]\nBare\n", "A", "Bare", "v", "[A]\nBare=v\n"},
        {"adds a key after the last entry of its section, LF kept",
         "[A]\nx=1\n; about B\n\n[B]\ny=2\n", "A", "z", "3",
         "[A]\nx=1\nz=3\n; about B\n\n[B]\ny=2\n"},
        {"adds a key to an empty section", "[A]\r\n[B]\r\ny=2\r\n", "A", "z", "3",
         "[A]\r\nz=3\r\n[B]\r\ny=2\r\n"},
        {"adds a key to the last section without a final line end", "[A]\r\nx=1", "A", "z", "3",
         "[A]\r\nx=1\r\nz=3\r\n"},
        {"appends a section at the end, CRLF kept", "[A]\r\nx=1\r\n", "B", "y", "2",
         "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
        {"appends a section after a file without a final line end", "[A]\nx=1", "B", "y", "2",
         "[A]\nx=1\n\n[B]\ny=2\n"},
        {"appends a section after a trailing blank line", "[A]\nx=1\n\n", "B", "y", "",
         "[A]\nx=1\n\n[B]\ny=\n"},
        {"keeps the byte order mark", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", "2",
         "\xEF\xBB\xBF[A]\r\nx=2\r\n"},
        {"keeps undecodable bytes of other lines", "[A]\n\xff\xfe=odd\nx=1\n", "A", "x", "2",
         "[A]\n\xff\xfe=odd\nx=2\n"},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path();
        // All rows share one path; removing the file keeps a row from seeing the result of the one
        // before. The result is ignored because the first pass has nothing to remove.
        QFile::remove(file);
        if (c.before)
            writeBytes(file, c.before);
        // A failed assertion here ends the whole test, so later rows do not run; the EXPECT checks
        // below let the loop go on.
        ASSERT_TRUE(writeProfileString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                       QString::fromUtf8(c.value), file));
        EXPECT_EQ(readBytes(file), QByteArray(c.after));

        QString value;
        // The default "NG" tells a lost key from an empty value: the row that writes "y=" must
        // read back as empty text.
        getProfileString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), "NG", value, 100,
                         file);
        EXPECT_EQ(value, QString::fromUtf8(c.value));
    }
}

TEST_F(ProfileIniTest, WriteLeavesNoTemporaryFileBehind)
{
    writeBytes(path(), "[A]\r\nx=1\r\n");
    ASSERT_TRUE(writeProfileString("A", "x", "2", path()));
    ASSERT_TRUE(writeProfileString("B", "y", "3", path()));
    // One write replaces a value and the other appends a section, so both ways are covered.
    // QDir::Hidden also lists dot files, which a plain listing would leave out.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("印字位置.INI")});
}

TEST_F(ProfileIniTest, RefusedWritesLeaveTheFileAsItWas)
{
    const QByteArray before = "[A]\r\nx=1\r\n";
    writeBytes(path(), before);
    // Stored as given, this value would end its line and start a section [B], taking over whatever
    // follows.
    EXPECT_FALSE(writeProfileString("A", "x", "1\r\n[B]", path()));
    EXPECT_FALSE(writeProfileString("A", "x\ny", "1", path()));
    // An entry splits at its first '=', so this would read back as key k with the value "v=1".
    EXPECT_FALSE(writeProfileString("A", "k=v", "1", path()));
    EXPECT_FALSE(writeProfileString("A]", "x", "1", path()));
    EXPECT_FALSE(writeProfileString("", "x", "1", path()));
    EXPECT_FALSE(writeProfileString("A", "", "1", path()));
    // Keys that would read back as a section header or a comment.
    EXPECT_FALSE(writeProfileString("A", "[A]", "1", path()));
    // Blanks before a key are trimmed on reading, so a leading blank does not hide the bracket.
    EXPECT_FALSE(writeProfileString("A", " [B", "1", path()));
    EXPECT_FALSE(writeProfileString("A", ";x", "1", path()));
    EXPECT_FALSE(writeProfileString("A", QStringLiteral(" \uFEFFx"), "1", path()));
    // One comparison covers all ten refusals above.
    EXPECT_EQ(readBytes(path()), before);
    QString value;
    getProfileString("A", "x", "", value, 100, path());
    EXPECT_EQ(value, "1") << "the section's keys stay visible";
    // Inside a key the characters are harmless.
    EXPECT_TRUE(writeProfileString("A", "a[1];b", "2", path("other.ini")));
    // This write goes to other.ini because path() is compared with its first content once more at
    // the end.
    getProfileString("A", "a[1];b", "", value, 100, path("other.ini"));
    EXPECT_EQ(value, "2");

    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(writeProfileString("A", "x", "1", m_dir.filePath("missing/印字位置.INI")));
    // Nor can a path whose "folder" is a file.
    EXPECT_FALSE(writeProfileString("A", "x", "1", path() + "/inner.ini"));
    // The last refused path treats the INI file itself as a folder, so this also shows that the
    // attempt did not replace or damage it.
    EXPECT_EQ(readBytes(path()), before);
}

} // namespace
