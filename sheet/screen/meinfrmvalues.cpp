/*
 * Moves values between the boxes of the main window and the code that works on a sheet. One method
 * copies the state of the boxes into a MainValues, so that its user needs no widgets. The short
 * getters answer single questions from the live boxes, so their answer changes as the person
 * types. The setters and clearing methods write to the same boxes, and a later copy picks up what
 * they wrote.
 */
#include "sheet/screen/meinfrm.h"

#include "common/textentry.h"
#include "sheet/pages/pagecontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kb::sheet {

// Takes a snapshot of the boxes as they stand, changing nothing. Lists give both their shown text
// and their code where the sheet needs both.
MainValues MeinFrm::mainValues() const
{
    MainValues m;
    m.患者ID = 患者ID->text();
    m.患者名 = 患者名->text();
    m.カナ = カナ->text();
    m.Opt_男性 = Opt_男性->isChecked();
    m.Opt_女性 = Opt_女性->isChecked();
    m.年号 = shownText(年号);
    m.年号CD = listCode(年号);
    m.年 = 年->text();
    m.月 = 月->text();
    m.日 = 日->text();
    m.続柄 = shownText(続柄);
    m.保険種別 = shownText(保険種別);
    m.保険種別CD = listCode(保険種別);
    m.Opt_負担1割 = Opt_負担1割->isChecked();
    m.Opt_負担老2割 = Opt_負担老2割->isChecked();
    m.Opt_負担老3割 = Opt_負担老3割->isChecked();
    m.Opt_負担3割 = Opt_負担3割->isChecked();
    m.Opt_負担2割 = Opt_負担2割->isChecked();
    m.Opt_負担なし = Opt_負担なし->isChecked();
    m.都道府県名 = 都道府県名->text();
    m.市町村名 = 市町村名->text();
    m.保険者番号 = 保険者番号->text();
    m.まる福 = まる福->currentIndex();
    // Not read from a box: it is what showMain kept from the loaded sheet.
    m.unlisted = m_unlisted;
    m.福祉番号 = 福祉番号->text();
    m.福祉番号_市町村名 = 福祉番号_市町村名->text();
    m.まる福_受給者番号 = まる福_受給者番号->text();
    m.Opt_自己負担1割 = Opt_自己負担1割->isChecked();
    m.Opt_自己負担額 = Opt_自己負担額->isChecked();
    m.Opt_自己負担なし = Opt_自己負担なし->isChecked();
    m.自己負担額 = 自己負担額->text();
    m.Opt_マッサージ = Opt_マッサージ->isChecked();
    m.Opt_鍼灸 = Opt_鍼灸->isChecked();
    m.マッサージ部位数 = shownText(マッサージ部位数);
    m.マッサージ部位数2 = shownText(マッサージ部位数2);
    // The index order is fixed by showMain, which fills Chk_変[i] from 変形徒手[i]. Changing it in one
    // place alone would swap limbs.
    m.Chk_変右上肢 = Chk_変[0]->isChecked();
    m.Chk_変左上肢 = Chk_変[1]->isChecked();
    m.Chk_変右下肢 = Chk_変[2]->isChecked();
    m.Chk_変左下肢 = Chk_変[3]->isChecked();
    m.鍼灸施術内容 = 鍼灸施術内容->currentIndex();
    m.鍼灸施術内容CD = listCode(鍼灸施術内容);
    m.Opt_温罨なし = Opt_温罨なし->isChecked();
    m.Opt_温罨法 = Opt_温罨法->isChecked();
    m.Opt_温罨電光器 = Opt_温罨電光器->isChecked();
    m.Chk_電気針 = Chk_電[0]->isChecked();
    m.Chk_電気温灸器 = Chk_電[1]->isChecked();
    m.Chk_電気光線器具 = Chk_電[2]->isChecked();
    m.Opt_往療あり = Opt_往療あり->isChecked();
    m.Opt_往療なし = Opt_往療なし->isChecked();
    m.往療理由 = shownText(往療理由);
    m.Chk_往療理由1 = Chk_往療理由[0]->isChecked();
    m.Chk_往療理由2 = Chk_往療理由[1]->isChecked();
    m.Chk_往療理由3 = Chk_往療理由[2]->isChecked();
    m.要介護度 = 要介護度->text();
    m.距離_施術所 = leftDistanceText(距離_施術所);
    m.Chk_特地_施術所 = Chk_特地_施術所->isChecked();
    m.一括出力FLG = 一括出力FLG->isChecked();
    // Chk_世帯主でない本人 is not offered on screen: it stays false.
    m.福祉番号Enabled = 福祉番号->isEnabled();
    // The enabled states go along because a text alone does not tell whether its box was open for
    // entry.
    m.まる福_受給者番号Enabled = まる福_受給者番号->isEnabled();
    m.距離_施術所Enabled = 距離_施術所->isEnabled();
    return m;
}

QString MeinFrm::insuranceKindName() const { return 保険種別->currentText(); }

bool MeinFrm::insurerNumberOpen() const { return 保険者番号->isEnabled(); }

QString MeinFrm::insurerNumber() const { return 保険者番号->text(); }

// A plain setText would cut the number at the length limit of the box.
void MeinFrm::setInsurerNumber(const QString &number) { setTextPastLimit(保険者番号, number); }

bool MeinFrm::massageSheet() const { return Opt_マッサージ->isChecked(); }

bool MeinFrm::homeVisitsOn() const { return Opt_往療あり->isChecked(); }

QString MeinFrm::clinicPlaceName() const { return 前患家名_施術所->text(); }
QString MeinFrm::clinicAddress() const { return 住所_施術所->text(); }
QString MeinFrm::practitionerName() const { return 施術者名->text(); }

void MeinFrm::clearAcupunctureChoices()
{
    鍼灸施術内容->setCurrentIndex(-1);
    for (QCheckBox *c : Chk_電)
        c->setChecked(false);
}

void MeinFrm::clearMassageChoices()
{
    マッサージ部位数->setCurrentIndex(-1);
    マッサージ部位数2->setCurrentIndex(-1);
    // In an exclusive group a checked radio button cannot simply be unchecked, so the "none"
    // button is checked to release the others.
    Opt_温罨なし->setChecked(true);
    for (QCheckBox *c : Chk_変)
        c->setChecked(false);
}

int MeinFrm::birthEraIndex() const { return 年号->currentIndex(); }

void MeinFrm::setPatientId(const QString &id) { setTextPastLimit(患者ID, id); }

} // namespace kb::sheet
