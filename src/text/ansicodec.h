#pragma once

#include <QByteArray>
#include <QString>

// Result pages, results files and the query encoders work on 8-bit text in the
// Windows-1252 code page (the single-byte code page Cartolan's files have always used).
// These are the only places where such bytes become QString and back.
namespace Ansi {

// Decodes Windows-1252 bytes. The five undefined codes map to the C1 controls of the
// same value, so every byte survives a round trip.
QString toUnicode(const QByteArray &bytes);

// Encodes to Windows-1252; a character without a single-byte form becomes '?'.
QByteArray fromUnicode(const QString &text);

// The 8-bit code of one character, as fromUnicode would write it.
unsigned char code(QChar c);

} // namespace Ansi
