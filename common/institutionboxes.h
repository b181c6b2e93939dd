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

// The box of the patient's own sheet that a document's value under `name` is
// copied from, told as its window and box: "受療者票の保険証の[保険者名]"
// for the card's insurer and insured person, "受療者票の同意書・傷病等の
// [同意医師名]" for the consenting doctor, "受療者票の（まる福・まる障）
// [市町村名]" for the welfare municipality. These print on the claims, the
// record and the lists from the patient's sheet, so a refused one is mended
// there, on the patient the refusal names. Names compare with their widths
// folded. Empty for a name that prints none of them. A name is given the box
// it prints on the rows that print their own box under it: the claim's
// （老保）市町村名 is "受療者票の（後期高齢者）[市町村名]", its 被保険者名（表示）
// the card's; the rows that print another box under it (the insurer's name
// outside the elderly scheme, the patient's own on an elderly sheet) are
// asked by the name of the value they hold: 保険者名, 患者名.
QString patientSheetBoxPrintedAs(const QString &name);

} // namespace kb
