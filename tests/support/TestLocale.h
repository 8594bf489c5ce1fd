#pragma once
// Real locales for tests that must run under a user's locale (a decimal comma,
// a currency). A build machine often has none but "C": the locale is then
// compiled from the system's locale sources (Debian's locales package) into a
// folder beside the test programs, which LOCPATH names for the rest of the
// process; later test processes of the build find it there.

#include <string>

namespace test_locale
{
// True when the locale (for example "de_DE.UTF-8") can be set; false when it
// is neither installed nor can be compiled here, and the caller skips.
bool EnsureLocale(const std::string& name);

// Sets every category of the C library's locale to the named one and puts the
// previous locale back when it goes.
class ScopedLocale
{
public:
    explicit ScopedLocale(const std::string& name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool IsSet() const { return m_set; }

private:
    std::string m_previous;
    bool m_set = false;
};
} // namespace test_locale
