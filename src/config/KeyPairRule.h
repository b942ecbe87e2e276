#pragma once
// The unlock by key pair: the PC draws key 1, the ECU and the PC both derive
// key 2 from key 1, the ECU's total operating time and a secret number that
// only the dealer's ECUs and this program know. The secret is a setting
// (section "Codes", key "UnlockSecret") that ships unset; while it is unset
// the unlock sends nothing.
//
// The rule itself has no dependencies, so the simulated ECU checks keys with
// the very same code.

#include <QString>
#include <QtGlobal>

#include <cmath>
#include <optional>

// Key 2 for key 1 (1 to 65535), the operating time as the ECU reports it and
// the secret (1 to 2147483647). Always 1 to 65535.
inline quint32 UnlockKey2(quint32 key1, double totalOpTime, quint32 secret)
{
    // The ECU counts whole units; a time it cannot hold counts as 0, as an
    // unreadable one does.
    const quint64 time = totalOpTime >= 0 && totalOpTime < 4.0e9
        ? quint64(std::llround(totalOpTime))
        : 0;
    quint64 x = (quint64(key1 & 0xFFFFu) << 16) ^ (time & 0xFFFFFFFFu) ^ quint64(secret);
    // A few rounds of multiply and fold so that neighbouring keys give
    // unrelated answers.
    for (int i = 0; i < 3; ++i) {
        x = (x * 2654435761u + secret) & 0xFFFFFFFFFFFFull;
        x ^= x >> 17;
    }
    return quint32(x % 65535u) + 1u;
}

// The configured secret, or nothing while it is unset or not a whole number
// from 1 to 2147483647.
std::optional<quint32> UnlockSecret();
// What the unlock says while the secret is unset.
QString UnlockSecretMissingText();
