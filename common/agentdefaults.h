#pragma once

#include <QString>

namespace kb {

// The claims agent that a new institution starts with, and that month
// databases of older releases receive as their agent: the association of the
// edition. One installation setting ("DefaultAgent/..." of the system
// settings) per value, with the edition's values where nothing is stored.
struct DefaultAgent
{
    QString name;           // 一般社団法人 岬野療術連盟
    QString representative; // the representative's title and name: 会長　汐見　正一
    QString kana;
    QString postalCode;
    QString address;
    QString bankName;
    QString branchName;
    QString accountNumber;
    QString holder;
    QString holderKana;

    // The agent's name as stored: the name, CR LF and the representative.
    QString agentText() const;
};

DefaultAgent defaultAgent();

} // namespace kb
