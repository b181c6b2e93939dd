/*
 * Reads one patient's main row and visit places into plain values, answers small lookups in the
 * month database, works out the next patient ID and deletes a stored sheet. Each read prepares a
 * statement, binds its key and steps it, and a key without a row gives nullopt or an empty list.
 * Values that a number would distort are also kept as text or as the stored variant, so that
 * screens and the save can name them as they are. Apart from the delete, which turns a DbError
 * into returned text, nothing here catches database errors.
 */
#include "sheet/screen/sheetrecords.h"

#include "storedsheet/insurancekind.h"
#include "storedsheet/save/sheetdigest.h"
#include "storedsheet/save/sheetsave.h"

namespace kb::sheet {

namespace {

// A column the result does not have reads 0, just as a Null does. The value is cast to int, so
// this suits only codes within that range; 機関ID and まる福種別 go through st.integer directly.
int whole(const Statement &st, const char *column)
{
    const QString name = QString::fromUtf8(column);
    const int i = st.columnIndex(name);
    return i < 0 ? 0 : int(st.integer(i));
}

// A column the result does not have gives a null QString instead of an error, as whole() gives 0.
QString text(const Statement &st, const char *column)
{
    const int i = st.columnIndex(QString::fromUtf8(column));
    return i < 0 ? QString() : st.text(i);
}

} // namespace

std::optional<MainRow> readMainRow(Database &month, const QString &patientId)
{
    Statement st = month.prepare(QStringLiteral("SELECT * FROM [Q_受療者票] WHERE [患者ID]=?"));
    st.bind(1, patientId);
    if (!st.step())
        return std::nullopt;
    MainRow r;
    r.機関ID = st.integer(QStringLiteral("機関ID"));
    r.患者名 = text(st, "患者名");
    r.ﾌﾘｶﾞﾅ = text(st, "ﾌﾘｶﾞﾅ");
    r.施術種別 = whole(st, "施術種別");
    r.性別 = whole(st, "性別");
    r.生年月日（年号） = whole(st, "生年月日（年号）");
    r.生年月日 = {st.value(QStringLiteral("生年月日（年）")), st.value(QStringLiteral("生年月日（月）")),
                  st.value(QStringLiteral("生年月日（日）"))};
    r.続柄 = text(st, "続柄");
    r.保険種別ｺｰﾄﾞ = whole(st, "保険種別ｺｰﾄﾞ");
    // 保険種別ｺｰﾄﾞ must already be in r, because the share of the burden is read against what that
    // kind of insurance prescribes.
    r.burden = storedBurden(st.value(QStringLiteral("負担割合")), readKindBurden(month, r.保険種別ｺｰﾄﾞ));
    r.老保都道府県名 = text(st, "（老保）都道府県名");
    r.老保市町村名 = text(st, "（老保）市町村名");
    // Read whole: a stored code past an int is named as stored, not as another kind.
    if (const int i = st.columnIndex(QStringLiteral("まる福種別")); i >= 0)
        r.まる福種別 = st.integer(i);
    r.福祉番号 = text(st, "（まる福）福祉番号");
    r.福祉市町村名 = text(st, "（まる福）市町村名");
    r.受給者番号 = text(st, "（まる福）受給者番号");
    r.自己負担 = whole(st, "（まる福）自己負担");
    r.自己負担額 = text(st, "（まる福）自己負担額");
    r.鍼灸施術内容ｺｰﾄﾞ = whole(st, "鍼灸施術内容ｺｰﾄﾞ");
    r.鍼灸電療 = text(st, "鍼灸電療");
    r.ﾏｯｻｰｼﾞ部位数 = whole(st, "ﾏｯｻｰｼﾞ部位数");
    r.ﾏｯｻｰｼﾞ部位数2 = whole(st, "ﾏｯｻｰｼﾞ部位数2");
    r.温罨法等 = whole(st, "温罨法等");
    r.変形徒手右上肢 = whole(st, "変形徒手（右上肢）");
    r.変形徒手左上肢 = whole(st, "変形徒手（左上肢）");
    r.変形徒手右下肢 = whole(st, "変形徒手（右下肢）");
    r.変形徒手左下肢 = whole(st, "変形徒手（左下肢）");
    r.往療種別 = whole(st, "往療種別");
    r.往療理由 = text(st, "往療理由");
    r.要介護度 = text(st, "要介護度");
    r.往療理由1 = whole(st, "往療理由1");
    r.往療理由2 = whole(st, "往療理由2");
    r.往療理由3 = whole(st, "往療理由3");
    r.施術所距離 = storedDistance(st, QStringLiteral("施術所距離"));
    // A text that is no number shows as stored, for the save to name, not as 0.0.
    const QVariant clinic = st.value(QStringLiteral("施術所距離"));
    const QString clinicPastBox = storedDistancePastBox(clinic);
    r.施術所距離Shown = clinicPastBox.isEmpty() ? storedDistanceText(clinic.toDouble()) : clinicPastBox;
    r.施術所特別地域FLG = whole(st, "施術所特別地域FLG");
    r.一括出力FLG = whole(st, "一括出力FLG");

    r.集計月度 = st.date(QStringLiteral("集計月度"));
    r.レセプト回数 = whole(st, "レセプト回数");
    r.レセプト回数Shown = st.numberText(QStringLiteral("レセプト回数"));
    r.返戻FLG = whole(st, "返戻FLG");
    r.初検料FLG = whole(st, "初検料FLG");
    r.転帰 = whole(st, "転帰");

    SheetPrintOptions &o = r.printOptions;
    o.領収書（年号） = text(st, "領収書（年号）");
    o.領収書（年） = text(st, "領収書（年）");
    o.領収書（月） = text(st, "領収書（月）");
    o.領収書（日） = text(st, "領収書（日）");
    o.領収書（材料代） = text(st, "領収書（材料代）");
    o.領収書（その他） = text(st, "領収書（その他）");
    o.領収書（その他名） = text(st, "領収書（その他名）");
    o.領収書（備考） = text(st, "領収書（備考）");
    // Kept as stored (1.5 and 'a' too): no box shows it and no document prints it.
    if (const QVariant form = st.value(QStringLiteral("領収書（形式）")); !form.isNull())
        o.領収書（形式） = form;
    o.委任欄氏名FLG = whole(st, "委任欄氏名FLG");
    o.福祉施術所名FLG = whole(st, "福祉施術所名FLG");
    // The lists show the codes of their masters as the program's start read them.
    r.unlisted = unlistedCodes(QStringLiteral("E_受療者票"), [&st](const QString &column) { return st.value(column); },
                               [&month](const CodedColumn &column, qint64 code) {
                                   // The code must survive the cast before the master is asked:
                                   // 4294967297 would become 1 and pass as the kind with code 1.
                                   // Coded columns of any other master are looked up in M_鍼灸施術.
                                   if (column.master == QStringLiteral("M_保険種別"))
                                       return code == int(code) && readInsuranceKindFlags(month, int(code)).has_value();
                                   return month
                                       .scalar(QStringLiteral("SELECT 1 FROM [M_鍼灸施術] WHERE [鍼灸施術ｺｰﾄﾞ]=?"), code)
                                       .has_value();
                               });
    return r;
}

// The ID is compared exactly as given, without the trimming deleteSheet does. A patient without
// places gives an empty list.
QList<VisitRow> readVisitPlaces(Database &month, const QString &patientId)
{
    Statement st = month.prepare(QStringLiteral(
        "SELECT [行],[往療ID],[前患家名],[住所],[距離],[特別地域FLG] FROM [E_往療] WHERE [患者ID]=? ORDER BY [行]"));
    st.bind(1, patientId);
    QList<VisitRow> rows;
    while (st.step())
        rows.append(storedVisitRow(st));
    return rows;
}

namespace {

// Gives the first column of the first row. nullopt means that no row has the value, so callers can
// tell an unknown key from a known one whose text is empty.
std::optional<QString> firstText(Database &month, const QString &sql, const QString &value)
{
    Statement st = month.prepare(sql);
    st.bind(1, value);
    if (!st.step())
        return std::nullopt;
    return st.text(0);
}

} // namespace

std::optional<QString> lateElderlyInsurerName(Database &month, const QString &number)
{
    return firstText(month, QStringLiteral("SELECT [保険者名] FROM [M_保険者番号（後期高齢者）] WHERE [保険者番号]=?"),
                     number);
}

std::optional<QString> lateElderlyInsurerNumber(Database &month, const QString &name)
{
    // Should several rows share the name, firstText takes only the first, so the ORDER BY decides
    // which number is returned.
    return firstText(month,
                     QStringLiteral("SELECT [保険者番号] FROM [M_保険者番号（後期高齢者）] WHERE [保険者名]=? "
                                    "ORDER BY [保険者番号]"),
                     name);
}

std::optional<QString> welfareMunicipality(Database &month, const QString &number)
{
    return firstText(month, QStringLiteral("SELECT [市町村名] FROM [M_福祉番号] WHERE [福祉番号]=?"), number);
}

std::optional<VisitPatient> readVisitPatient(Database &month, const QString &patientId)
{
    Statement st = month.prepare(QStringLiteral("SELECT [患者名],[住所名] FROM [Q_往療（患者検索）] WHERE [患者ID]=?"));
    st.bind(1, patientId);
    if (!st.step())
        return std::nullopt;
    return VisitPatient{st.text(0), st.text(1)};
}

std::optional<QString> nextPatientId(Database &month)
{
    // All texts compared are four digits long, so their text order is their number order and MAX
    // finds the greatest number. IDs of other shapes are left out: with 0007, 0123 and A999
    // stored, the result is 0123 and the next ID 0124. Gaps below the greatest ID are not filled.
    const std::optional<QVariant> top = month.scalar(QStringLiteral(
        "SELECT MAX([患者ID]) FROM [E_受療者票] WHERE LENGTH([患者ID])=4 AND [患者ID] GLOB '[0-9][0-9][0-9][0-9]'"));
    // MAX over no matching rows still returns a row, holding Null; it counts as 0 and leads to
    // "0001".
    const int highest = top && !top->isNull() ? top->toString().toInt() : 0;
    if (highest >= 9999)
        return std::nullopt;
    return QStringLiteral("%1").arg(highest + 1, 4, 10, QLatin1Char('0'));
}

QString patientIdExhaustedText()
{
    return QStringLiteral("[患者ＩＤ]が上限の9999に達しています。\r\n新しい受療者票を作成できません。");
}

// Text i announces the delete from sheetTables().at(i), so both lists must keep the same order and
// this one must not be shorter.
const QStringList &deleteStatusTexts()
{
    static const QStringList texts = {
        QStringLiteral("※※　受療者票 削除中  ※※"), QStringLiteral("※※　往療 削除中  ※※"),
        QStringLiteral("※※　傷病等 削除中  ※※"),   QStringLiteral("※※　施術 削除中  ※※"),
        QStringLiteral("※※　保険証 削除中  ※※"),   QStringLiteral("※※　人体図 削除中  ※※"),
        QStringLiteral("※※　往療順 削除中  ※※"),
    };
    return texts;
}

// The comparison with the loaded digest and all the deletes share one transaction, so either every
// table loses the patient's rows or none does. The result is an error text, not a success flag:
// nullopt means deleted. *changedElsewhere is only ever set to true, so the caller must start it
// at false.
std::optional<QString> deleteSheet(Database &month, const QString &patientId,
                                   const std::function<void(const QString &)> &status, bool &transactionOpen,
                                   const QByteArray &loadedDigest, bool *changedElsewhere)
{
    const QString id = patientId.trimmed();
    try {
        WriteTransaction t(month);
        transactionOpen = true;
        try {
            // This has to come before the first DELETE, which would itself change the rows being
            // compared.
            if (storedSheetChanged(month, id, loadedDigest)) {
                transactionOpen = false;
                t.rollback();
                if (status)
                    status(QString());
                if (changedElsewhere)
                    *changedElsewhere = true;
                return changedElsewhereDeleteText();
            }
            for (int i = 0; i < sheetTables().size(); ++i) {
                if (status)
                    status(deleteStatusTexts().at(i));
                // A table name cannot be bound as a value, so it is put into the SQL text from the
                // fixed list; the ID is bound.
                month.exec(QStringLiteral("DELETE FROM [%1] WHERE [患者ID]=?").arg(sheetTables().at(i)), id);
            }
            // The flag goes down before the commit, so it is already false whichever way the
            // commit ends.
            transactionOpen = false;
            t.commit();
        } catch (const DbError &) {
            // This runs while t still exists, so the flag is down before the guard's rollback.
            transactionOpen = false;
            throw; // the guard rolls back
        }
    } catch (const DbError &e) {
        // An error from opening the transaction arrives here directly, without passing the inner
        // handler.
        transactionOpen = false;
        return e.message();
    }
    if (status)
        status(QString());
    return std::nullopt;
}

} // namespace kb::sheet
