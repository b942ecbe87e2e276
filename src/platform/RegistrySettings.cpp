/*
 * Reads and writes per-user registry values through the Win32 registry calls, each call opening
 * its key under HKEY_CURRENT_USER only for its own duration, with OpenKey closing it on every
 * return path. sectionKey joins the application key and the section with a backslash, so on
 * Windows an empty section addresses the application key itself. Read turns string and DWORD
 * values into text, and Write stores a NUL-terminated REG_SZ, so written text reads back
 * unchanged. Without Windows the same interface compiles to stubs that fail.
 */
#include "RegistrySettings.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <cstring>
#include <vector>

namespace {

// The pointer is QString's own NUL-terminated UTF-16 buffer and is valid only while that QString
// lives, so callers pass temporaries straight into the API call.
LPCWSTR wide(const QString &text)
{
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

// Closes the key when the scope ends.
struct OpenKey
{
    HKEY key = nullptr;
    ~OpenKey()
    {
        if (key)
            RegCloseKey(key);
    }
};

} // namespace

QString RegistrySettings::sectionKey(const QString &section) const
{
    return section.isEmpty() ? subKey_ : subKey_ + QLatin1Char('\\') + section;
}

std::optional<QString> RegistrySettings::Read(const QString &section, const QString &key) const
{
    OpenKey open;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(sectionKey(section)), 0, KEY_QUERY_VALUE, &open.key)
        != ERROR_SUCCESS)
        return std::nullopt;
    // A value may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(open.key, wide(key), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        std::vector<BYTE> data(size + sizeof(wchar_t));
        // The second query is bounded by the first size; when the value grew meanwhile it answers
        // ERROR_MORE_DATA and the loop asks again, giving up with nothing after three tries.
        DWORD got = size;
        const LONG rc = RegQueryValueExW(open.key, wide(key), nullptr, &type, data.data(), &got);
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS)
            return std::nullopt;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // The stored terminator (or none) is not part of the text.
            qsizetype chars = qsizetype(got / sizeof(wchar_t));
            const auto *text = reinterpret_cast<const char16_t *>(data.data());
            while (chars > 0 && text[chars - 1] == 0)
                --chars;
            return QString::fromUtf16(text, chars);
        }
        // A DWORD of 42 reads as "42"; other types, such as binary or multi-string values, read as
        // nothing.
        if (type == REG_DWORD && got == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), sizeof number);
            return QString::number(number);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool RegistrySettings::Write(const QString &section, const QString &key, const QString &value)
{
    OpenKey open;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, wide(sectionKey(section)), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &open.key, nullptr)
        != ERROR_SUCCESS)
        return false;
    // The size counts the terminator that utf16() keeps after the text: "abc" is 4 characters, 8
    // bytes.
    const DWORD bytes = DWORD((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(open.key, wide(key), 0, REG_SZ,
                          reinterpret_cast<const BYTE *>(wide(value)), bytes)
        == ERROR_SUCCESS;
}

QStringList RegistrySettings::Keys(const QString &section) const
{
    QStringList keys;
    OpenKey open;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(sectionKey(section)), 0, KEY_QUERY_VALUE, &open.key)
        != ERROR_SUCCESS)
        return keys;
    // Value names are at most 16383 characters.
    std::vector<wchar_t> name(16384);
    for (DWORD i = 0;; ++i) {
        // Reset each round, since the call replaces it with the length of the name it returned;
        // any failure, normally the end of the values, ends the list with the names found so far.
        DWORD length = DWORD(name.size());
        const LONG rc = RegEnumValueW(open.key, i, name.data(), &length, nullptr, nullptr, nullptr,
                                      nullptr);
        if (rc != ERROR_SUCCESS)
            break;
        keys.append(QString::fromWCharArray(name.data(), int(length)));
    }
    return keys;
}

bool RegistrySettings::Writable() const
{
    OpenKey open;
    return RegCreateKeyExW(HKEY_CURRENT_USER, wide(subKey_), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_SET_VALUE, nullptr, &open.key, nullptr)
        == ERROR_SUCCESS;
}

#else

std::optional<QString> RegistrySettings::Read(const QString &, const QString &) const
{
    return std::nullopt;
}

bool RegistrySettings::Write(const QString &, const QString &, const QString &)
{
    return false;
}

QStringList RegistrySettings::Keys(const QString &) const
{
    return {};
}

bool RegistrySettings::Writable() const
{
    return false;
}

QString RegistrySettings::sectionKey(const QString &section) const
{
    return subKey_ + QLatin1Char('\\') + section;
}

#endif
