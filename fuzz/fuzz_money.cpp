// Money::parse on any text; what it accepts must print back to an equal value
// and take part in checked arithmetic without undefined behaviour.
#include "platform/money.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<kb::Money> value = kb::Money::parse(text);
    if (!value)
        return 0;
    const std::optional<kb::Money> again = kb::Money::parse(value->toString());
    if (!again || *again != *value)
        std::abort();
    const kb::Money tick = kb::Money::fromRaw(1);
    auto checked = [](auto op) {
        try {
            op();
        } catch (const kb::MoneyOverflow &) {
        }
    };
    checked([&] { (void)(-*value); });
    checked([&] { (void)(kb::Money() - *value); });
    checked([&] { (void)(*value - tick); });
    checked([&] { (void)(*value + *value); });
    checked([&] { (void)(*value * -1); });
    checked([&] { (void)value->mulRatio(-1, 1); });
    checked([&] { (void)value->mulRatio(1, -3); });
    for (int mode = 0; mode < 3; ++mode)
        checked([&] { (void)value->roundYen(mode); });
    (void)value->toYenHalfEven();
    return 0;
}
