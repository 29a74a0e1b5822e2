#include "views/qt/TextConversion.h"

#include <QByteArrayView>
#include <QChar>
#include <QStringView>

namespace {

// A byte that is no part of valid UTF-8 travels in a QString as U+DC80 + (byte - 0x80): a
// lone low surrogate, which no valid UTF-8 decodes to.
constexpr char16_t kEscapedByteBase = 0xDC00;
constexpr char16_t kFirstEscapedByte = 0xDC80, kLastEscapedByte = 0xDCFF;

// The length of the valid UTF-8 sequence at `p` (0 when there is none there) and its code
// point: no overlong forms, no surrogates, nothing beyond U+10FFFF.
size_t Utf8Sequence(const unsigned char* p, size_t left, char32_t& code) {
  const unsigned char lead = p[0];
  size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

QString ToQString(const std::string& text) {
  const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
  if (bytes.isValidUtf8()) return QString::fromUtf8(bytes);
  QString result;
  result.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const size_t length = Utf8Sequence(p + i, text.size() - i, code);
    if (length == 0) {
      result.append(QChar(static_cast<char16_t>(kEscapedByteBase + p[i])));
      ++i;
      continue;
    }
    if (QChar::requiresSurrogates(code)) {
      result.append(QChar(QChar::highSurrogate(code)));
      result.append(QChar(QChar::lowSurrogate(code)));
    } else {
      result.append(QChar(static_cast<char16_t>(code)));
    }
    i += length;
  }
  return result;
}

std::string FromQString(const QString& text) {
  std::string result;
  qsizetype run = 0;  // the start of the text not yet converted
  const auto convert_run = [&](qsizetype end) {
    if (end > run) result += QStringView(text).sliced(run, end - run).toUtf8().toStdString();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    const bool escaped = c >= kFirstEscapedByte && c <= kLastEscapedByte &&
                         (i == 0 || !text[i - 1].isHighSurrogate());
    if (!escaped) continue;
    convert_run(i);
    result += static_cast<char>(c - kEscapedByteBase);
    run = i + 1;
  }
  convert_run(text.size());
  return result;
}
