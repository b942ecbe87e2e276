#pragma once
// The program's settings in the Windows registry, as the platform's classic
// per-application settings functions keep them: under HKEY_CURRENT_USER, one
// key per section, every value a string (REG_SZ) holding the text exactly as
// written. Texts starting with "@" included: the registry is shared with
// earlier installations, which read and write plain texts, so nothing of a
// settings library's own value encoding may reach it.
//
// Only on Windows; elsewhere every operation fails.

#include <QString>
#include <QStringList>
#include <optional>

class RegistrySettings
{
public:
    // subKey: the application's key below HKEY_CURRENT_USER.
    explicit RegistrySettings(const QString &subKey) : subKey_(subKey) {}

    // The value's text; nothing when the section or value does not exist or
    // holds no text (a number reads as its decimal digits).
    std::optional<QString> Read(const QString &section, const QString &key) const;
    // Writes the text as a string value, creating the section's key; true
    // when the registry took it.
    bool Write(const QString &section, const QString &key, const QString &value);
    QStringList Keys(const QString &section) const;
    // Whether the application's key can be created or written.
    bool Writable() const;

private:
    QString sectionKey(const QString &section) const;
    QString subKey_;
};
