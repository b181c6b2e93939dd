/*
 * Takes a SHA-256 fingerprint of a patient's stored rows and compares it with one taken earlier,
 * to notice that the rows were written in between. The comparison is of raw digest bytes, so both
 * sides must come from storedSheetDigest(): another table order, column name or serialization
 * gives a different digest for the same data. The remaining functions supply the Japanese texts
 * for a refused save, the reload question and a refused delete.
 */
#include "storedsheet/save/sheetdigest.h"

#include "storedsheet/save/sheetsave.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

#include <algorithm>

namespace kb::sheet {

QByteArray storedSheetDigest(Database &month, const QString &patientId)
{
    const QString id = patientId.trimmed();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &table : sheetTables()) {
        Statement st = month.prepare(QStringLiteral("SELECT * FROM [%1] WHERE [患者ID]=?").arg(table));
        st.bind(1, id);
        // Each row as its typed cells, so that 1, 1.0, '1' and NULL differ;
        // sorted, so that a rewrite of the same rows in another order is no change.
        QList<QByteArray> rows;
        while (st.step()) {
            QByteArray row;
            QDataStream out(&row, QIODevice::WriteOnly);
            // The column name goes in ahead of its value, so a renamed or added column alters the
            // digest of a table that has rows.
            for (int c = 0; c < st.columnCount(); ++c)
                out << st.columnName(c) << st.value(c);
            rows.append(row);
        }
        std::sort(rows.begin(), rows.end());
        QByteArray head;
        QDataStream out(&head, QIODevice::WriteOnly);
        // Table name and row count are hashed even for a table without rows, which ties each row
        // to its table.
        out << table << qint64(rows.size());
        hash.addData(head);
        for (const QByteArray &row : rows) {
            // The length before each row fixes where it ends, so bytes cannot shift between
            // neighbouring rows and hash alike.
            QByteArray length;
            QDataStream(&length, QIODevice::WriteOnly) << qint64(row.size());
            hash.addData(length);
            hash.addData(row);
        }
    }
    return hash.result();
}

bool storedSheetChanged(Database &month, const QString &patientId, const QByteArray &loadedDigest)
{
    // The empty test comes first, so without a loaded digest the database is not read.
    return !loadedDigest.isEmpty() && storedSheetDigest(month, patientId) != loadedDigest;
}

QString changedElsewhereText()
{
    return QStringLiteral("この受療者票は、ほかのプログラムで変更されています。\r\n"
                          "入力した内容は保存されていません（画面にはそのまま残っています）。\r\n"
                          "受療者票を読み込み直して、ほかのプログラムでの変更を確かめてから、"
                          "もう一度入力して保存してください。");
}

QString changedElsewhereQuestionText()
{
    return QStringLiteral("この受療者票は、ほかのプログラムで変更されています。\r\n"
                          "入力した内容は保存されていません（画面にはそのまま残っています）。\r\n\r\n"
                          "受療者票を読み込み直して、ほかのプログラムでの変更を表示しますか？\r\n"
                          "[はい]で入力した内容を破棄して読み込み直し、[いいえ]で入力画面に戻ります。");
}

QString changedElsewhereTitle() { return QStringLiteral("受療者票　変更あり"); }

QString changedElsewhereDeleteText()
{
    return QStringLiteral("この受療者票は、ほかのプログラムで変更されています。\r\n"
                          "削除は行われていません。\r\n"
                          "受療者票を読み込み直して、変更を確かめてから削除してください。");
}

} // namespace kb::sheet
