#include "storedsheet/storedcodes.h"

#include <algorithm>

namespace kb::sheet {

const QList<CodedColumn> &codedColumns()
{
    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    const QList<qint64> flag = {0, 1};
    static const QList<CodedColumn> columns = {
        {s(u"性別"), {s(u"Opt_男性"), s(u"Opt_女性")}, flag},
        {s(u"保険種別ｺｰﾄﾞ"), {s(u"保険種別")}, {}},
        {s(u"負担割合"),
         {s(u"Opt_負担1割"), s(u"Opt_負担老2割"), s(u"Opt_負担老3割"), s(u"Opt_負担2割"), s(u"Opt_負担3割"), s(u"Opt_負担なし")},
         {0, 1, 2, 3, 4, 9}},
        // -1 is the list left without a choice.
        {s(u"まる福種別"), {s(u"まる福")}, {-1, 0, 1, 2, 3, 4, 5}},
        {s(u"（まる福）自己負担"), {s(u"Opt_自己負担1割"), s(u"Opt_自己負担額"), s(u"Opt_自己負担なし")}, {0, 1, 2}},
        {s(u"施術種別"), {s(u"Opt_マッサージ"), s(u"Opt_鍼灸")}, flag},
        {s(u"温罨法等"), {s(u"Opt_温罨法"), s(u"Opt_温罨電光器"), s(u"Opt_温罨なし")}, {0, 1, 2}},
        {s(u"変形徒手（右上肢）"), {s(u"Chk_変右上肢")}, flag},
        {s(u"変形徒手（左上肢）"), {s(u"Chk_変左上肢")}, flag},
        {s(u"変形徒手（右下肢）"), {s(u"Chk_変右下肢")}, flag},
        {s(u"変形徒手（左下肢）"), {s(u"Chk_変左下肢")}, flag},
        {s(u"往療種別"), {s(u"Opt_往療あり"), s(u"Opt_往療なし")}, flag},
        {s(u"往療理由1"), {s(u"Chk_往療理由1")}, flag},
        {s(u"往療理由2"), {s(u"Chk_往療理由2")}, flag},
        {s(u"往療理由3"), {s(u"Chk_往療理由3")}, flag},
        {s(u"施術所特別地域FLG"), {s(u"Chk_特地_施術所")}, flag},
        {s(u"一括出力FLG"), {s(u"一括出力FLG")}, flag},
        // 0 is the list without a choice.
        {s(u"転帰"), {s(u"転帰")}, {0, 1, 2, 3, 4}, true},
        {s(u"返戻FLG"), {s(u"Chk_返戻")}, flag, true},
        {s(u"初検料FLG"), {s(u"Chk_初検料")}, flag, true},
    };
    return columns;
}

const CodedColumn *columnShownBy(const QString &control)
{
    for (const CodedColumn &c : codedColumns()) {
        if (c.controls.contains(control))
            return &c;
    }
    return nullptr;
}

const CodedColumn *codedColumn(const QString &column)
{
    for (const CodedColumn &c : codedColumns()) {
        if (c.column == column)
            return &c;
    }
    return nullptr;
}

std::optional<QString> unlistedCode(const QVariant &stored, const std::function<bool(qint64)> &listed)
{
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    const QString text = stored.toString();
    // Only the digits a choice stores are a code: a fraction, a full-width
    // digit or a blank around it is shown and named as stored.
    const QStringView digits = text.startsWith(u'-') ? QStringView(text).mid(1) : QStringView(text);
    const bool whole = !digits.isEmpty() && digits.size() <= 18
                       && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (whole && listed(text.toLongLong()))
        return std::nullopt;
    return text;
}

UnlistedCodes unlistedMainCodes(const std::function<QVariant(const QString &column)> &stored,
                                const std::function<bool(qint64)> &kindListed)
{
    UnlistedCodes codes;
    for (const CodedColumn &c : codedColumns()) {
        const auto listed = [&](qint64 code) { return c.codes.isEmpty() ? code == 0 || kindListed(code) : c.codes.contains(code); };
        if (const std::optional<QString> code = unlistedCode(stored(c.column), listed))
            codes.append({c.column, *code});
    }
    return codes;
}

void dropChosen(UnlistedCodes &codes, const QString &control)
{
    if (const CodedColumn *c = columnShownBy(control))
        codes.removeIf([c](const UnlistedCode &code) { return code.box == c->column; });
}

} // namespace kb::sheet
