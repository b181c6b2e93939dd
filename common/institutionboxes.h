#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace kb {

// A box of 施設届出: its column of M_機関 and the caption its messages give it.
struct InstitutionBox
{
    QString column;
    QString caption;
};

// The boxes of 施設届出 whose value a document prints under `name`, a work
// table's column or a formula field, in the order they are looked at (a
// claim's 金融機関名 is the institution's own or its agent's). Names compare
// with their widths folded, so 「機関ｺｰﾄﾞ」 and 「機関コード」 are one name.
// Empty for a name that prints no value of the institution.
QList<InstitutionBox> institutionBoxesPrintedAs(const QString &name);

// The box of the institution `institutionId` that holds a refused value a
// document printed under `name`, told as "施設届出（機関ID 1）の[口座番号]":
// the box whose stored text (`stored`, by its M_機関 column) the value is,
// or whose end it is (the seven digits of a 機関コード), or, for a value a
// document writes from several boxes (口座（表示）: bank, branch, number and
// holder), the box that holds the refused character. Empty when the name
// prints no value of the institution or none of its boxes holds the value.
QString institutionBoxOf(const QString &institutionId, const std::function<QString(const QString &column)> &stored,
                         const QString &name, const QString &value, char32_t character);

// The box of a patient's card (受療者票's 保険証 page) that a document's
// value under `name` is copied from, told as "受療者票の保険証の[保険者名]":
// the insurer's number, name and address print on the claims, the record
// and the lists from the patient's own card, so a refused one is mended
// there, on the patient the refusal names. Names compare with their widths
// folded. Empty for a name that prints no value of the card's insurer.
QString patientCardBoxPrintedAs(const QString &name);

} // namespace kb
