// The era-date reader and formatter on any text. The first line is the value,
// the rest (if any) the format. What the strict reading accepts, the lenient
// one accepts as the same date.
#include "common/eradate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nl = input.indexOf(u'\n');
    const QString text = nl < 0 ? input : input.left(nl);
    const QString format = nl < 0 ? QStringLiteral("gggee年mm月dd日") : input.mid(nl + 1);

    const std::optional<QDate> loose = kb::ParseEraDate(text, false);
    const std::optional<QDate> strict = kb::ParseEraDate(text, true);
    if (strict && (!loose || *loose != *strict))
        std::abort();
    if (loose && !loose->isValid())
        std::abort();
    (void)kb::IsEraDate(QVariant(text));
    (void)kb::FormatEra(QVariant(text), format, true);
    (void)kb::FormatEra(QVariant(text), format, false);
    return 0;
}
