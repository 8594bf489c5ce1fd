/*
 * Parses the broker's fixed-position date texts and converts UTC into exchange wall-clock seconds.
 * A UTC text goes through ReadDateTimeText and UtcSecondsOf to UtcToLocalTime. UseExchangeTimeZone
 * replaces the process time zone once, first saving the machine's own offset in a shared atomic,
 * from which MachineTimeZoneBias reads it.
 */
#include "broker/BrokerTime.h"

#include "core/util/DateTime.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace brokertime_detail
{
bool Digits(const std::string& text, std::size_t at, std::size_t count, int& value)
{
    // Checked before any character is read, so a short text fails instead of being read past its
    // end.
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}
} // namespace brokertime_detail

bool ReadDateText(const std::string& text, std::tm& tm)
{
    using brokertime_detail::Digits;
    int year = 0, month = 0, day = 0;
    if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, month) ||
        text[7] != '-' || !Digits(text, 8, 2, day) || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    // Clears the time of day as well, so a date alone means midnight.
    tm = std::tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return true;
}

bool ReadDateTimeText(const std::string& text, std::tm& tm)
{
    using brokertime_detail::Digits;
    int hour = 0, minute = 0, second = 0;
    // ReadDateText comes first because it clears `tm`; when the time part then fails, `tm` is left
    // holding the date at midnight. A second of 60 is let through, as in a leap second.
    if (!ReadDateText(text, tm) || text.size() < 19 || text[10] != 'T' || !Digits(text, 11, 2, hour) ||
        text[13] != ':' || !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second) ||
        hour > 23 || minute > 59 || second > 60)
        return false;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return true;
}

std::int32_t UtcSecondsOf(const std::tm& tm)
{
    return MakeLocalTimeFromTm(tm);
}

std::int32_t ExchangeTimeOfUtcText(const std::string& text)
{
    std::tm tm{};
    if (!ReadDateTimeText(text, tm))
        return -1;
    const std::int32_t utc = UtcSecondsOf(tm);
    // -1 is the failure mark and must not be converted as if it were a time.
    return utc == -1 ? -1 : UtcToLocalTime(static_cast<std::time_t>(utc));
}

namespace brokertime_detail
{
std::atomic<std::int32_t> machineBias{0};

// The larger of the offsets at the year's two halves is the daylight-saving one, in either
// hemisphere; a zone without daylight saving has the same offset in both.
std::int32_t ReadMachineBias()
{
    // localtime_r need not read TZ itself, so the zone is loaded first.
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    if (!localtime_r(&now, &today))
        return 0;
    long eastmost = LONG_MIN;
    for (int month : {0, 6})
    {
        std::tm probe{};
        probe.tm_year = today.tm_year;
        probe.tm_mon = month;
        probe.tm_mday = 1;
        probe.tm_hour = 12;
        probe.tm_isdst = -1;
        const std::time_t at = std::mktime(&probe);
        std::tm local{};
        if (at != -1 && localtime_r(&at, &local))
            eastmost = std::max(eastmost, local.tm_gmtoff);
    }
    // tm_gmtoff counts seconds east of UTC and the bias counts west, so the sign flips: offsets of
    // -18000 in January and -14400 in July give 14400. LONG_MIN means that neither probe worked.
    return eastmost == LONG_MIN ? 0 : static_cast<std::int32_t>(-eastmost);
}
} // namespace brokertime_detail

void UseExchangeTimeZone()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // Read before TZ changes; afterwards localtime_r would report the
                       // exchange's offset instead of the machine's.
                       brokertime_detail::machineBias.store(brokertime_detail::ReadMachineBias());
                       setenv("TZ", "EST5EDT", 1);
                       tzset();
                   });
}

std::int32_t MachineTimeZoneBias()
{
    return brokertime_detail::machineBias.load();
}

std::int32_t NowLocalCoarse()
{
    // One cache per thread, so no lock is needed. The test below is for inequality, so a clock set
    // back refreshes it too.
    thread_local std::time_t cachedUtc = -1;
    thread_local std::int32_t cachedLocal = -1;
    const std::time_t utc = std::time(nullptr);
    if (utc != cachedUtc)
    {
        cachedLocal = UtcToLocalTime(utc);
        cachedUtc = utc;
    }
    return cachedLocal;
}

std::string FormatUtcMinute(std::time_t utc)
{
    std::tm tm{};
    if (!gmtime_r(&utc, &tm))
        return {};
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:00Z", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    return text;
}
