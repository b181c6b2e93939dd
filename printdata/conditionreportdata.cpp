/*
 * Builds one print row per source row of the condition report, for one patient or, with an empty
 * patientId, for the whole batch. Each row is gathered as a positional list: copied lead columns,
 * five body-region marks, the current month, copied tail columns, then the frequent-visit months.
 * The order of that list is the column order of the insert, so any change to a part shifts all
 * that follows. The frequent-visit result passes through the context's shared FeeState, which is
 * reset for each row.
 */
#include "printdata/conditionreportdata.h"

#include "common/monthdb.h"
#include "fees/frequentvisits.h"
#include "printdata/printdatacontext.h"

#include <QDate>
#include <QSet>
#include <QVariantList>

namespace kb {

namespace {

// The order is fixed by regionMarks, which addresses these areas by index.
const char *const kAreas[14] = {"前右腕", "前右足", "前体幹", "前左腕", "前左足", "後右肩", "後右腕",
                                "後右足", "後首", "後体幹", "後腰", "後左肩", "後左腕", "後左足"};

// The source columns copied as they are: 1-19, then 26-33.
const char *const kLeadColumns[19] = {
    "患者ID", "患者名", "ﾌﾘｶﾞﾅ", "施術種別", "生年月日（年号）", "生年月日", "制度別", "傷病名",
    "@傷病種別1", "@傷病種別2", "@傷病種別3", "@傷病種別4", "@傷病種別5", "@傷病種別6", "@傷病種別7",
    "@傷病種別名7", "@傷病名付記", "初療年月日", "状態記入書"};
const char *const kTailColumns[8] = {"施術日数", "はりFLG", "きゅうFLG", "ﾏｯｻｰｼﾞFLG", "変形徒手FLG",
                                     "申請日_年号", "申請日", "施術者名"};

// Null reads as "" in these columns and as 0 in the others.
bool isTextColumn(const char *name)
{
    // A copied column missing here is read as an integer: 生年月日（年号） goes over as a number, 申請日_年号
    // as text.
    static const QSet<QString> texts = {
        QStringLiteral("患者ID"), QStringLiteral("患者名"), QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("生年月日"),
        QStringLiteral("傷病名"), QStringLiteral("@傷病種別名7"), QStringLiteral("@傷病名付記"),
        QStringLiteral("初療年月日"), QStringLiteral("状態記入書"), QStringLiteral("申請日_年号"),
        QStringLiteral("申請日"), QStringLiteral("施術者名")};
    return texts.contains(QString::fromUtf8(name));
}

} // namespace

// Folds the 14 areas into trunk, right arm, left arm, right leg and left leg, with front and back
// joined and shoulders counted as arms. Only the value 1 marks an area: with just index 5 (後右肩) at
// 1 the result is {0, 1, 0, 0, 0}.
std::array<int, 5> regionMarks(const std::array<int, 14> &a)
{
    const auto any = [&a](std::initializer_list<int> areas) {
        for (const int i : areas) {
            if (a[std::size_t(i)] == 1)
                return 1;
        }
        return 0;
    };
    return {any({2, 8, 9, 10}), any({0, 5, 6}), any({3, 11, 12}), any({1, 7}), any({4, 13})};
}

void BuildConditionReportData(PrintDataContext &ctx, const QString &patientId)
{
    runPrintBuild(ctx, [&](PrintBuild &build) {
        build.emptyTables({"R_レセプト（状態記入書）"});

        Statement source = patientId.isEmpty()
            ? build.work().prepare(QStringLiteral("SELECT * FROM [Q_一括出力（状態記入書）] ORDER BY 患者ID"))
            : build.work().prepare(QStringLiteral("SELECT * FROM [Q_一括出力（状態記入書／個別）] WHERE 患者ID=?"));
        if (!patientId.isEmpty())
            source.bind(1, patientId);

        // Each earlier month is opened once for the whole batch.
        FrequentVisitFinder finder(monthDataFolder(ctx), databasePassword());
        const QDate month = currentMonthDate(ctx);
        // 19 lead values, 5 marks, 1 month and 8 tail values make 33, which leaves 15 for the
        // frequent-visit slots at three each.
        Statement row = build.prepareInsert(QStringLiteral("R_レセプト（状態記入書）"), 48);

        RowColumns c;
        while (source.step()) {
            if (c.isEmpty())
                c = RowColumns(source);
            const auto copy = [&](const char *name) {
                const int column = c[QString::fromUtf8(name)];
                return isTextColumn(name) ? QVariant(source.text(column)) : QVariant(source.integer(column));
            };
            QVariantList values;
            for (const char *name : kLeadColumns)
                values << copy(name);
            std::array<int, 14> areas{};
            for (std::size_t i = 0; i < areas.size(); ++i)
                areas[i] = int(source.integer(c[QString::fromUtf8(kAreas[i])]));
            for (const int mark : regionMarks(areas))
                values << mark;
            values << (month.isValid() ? month.month() : 0);
            for (const char *name : kTailColumns)
                values << copy(name);

            // Cleared before the date check, so a patient without a birth or first-treatment date
            // doesn't inherit the previous patient's months.
            FeeCalcState &s = ctx.FeeState;
            for (FrequentMonth &slot : s.FrequentMonths)
                slot = FrequentMonth();
            const QString birth = source.text(c[QStringLiteral("生年月日（西暦）")]);
            const QString start = source.text(c[QStringLiteral("初療年月日（西暦）")]);
            if (!birth.isEmpty() && !start.isEmpty()) {
                finder.find(s, source.text(c[QStringLiteral("患者名")]), birth, start);
            }
            // The first slot decides for all: when its month is empty, every slot is written as
            // empty texts, which keeps the value count unchanged.
            const bool five = !s.FrequentMonths[0].month.isEmpty();
            for (const FrequentMonth &slot : s.FrequentMonths) {
                values << (five ? slot.eraName : QString()) << (five ? slot.eraYear : QString())
                       << (five ? slot.month : QString());
            }

            // The one prepared insert serves all rows, so it is reset before new values are bound;
            // bind positions start at 1.
            row.reset();
            for (int i = 0; i < values.size(); ++i)
                row.bind(i + 1, values.at(i));
            row.exec();
        }
    });
}

} // namespace kb
