#include "views/qt/TextConversion.h"

#include <QByteArrayView>
#include <QChar>
#include <QStringView>

#include "controls/Utf8.h"

namespace {

// A byte that is no part of valid UTF-8 travels in a QString as U+DC80 + (byte - 0x80): a
// lone low surrogate, which no valid UTF-8 decodes to.
constexpr char16_t kEscapedByteBase = 0xDC00;
constexpr char16_t kFirstEscapedByte = 0xDC80, kLastEscapedByte = 0xDCFF;

}  // namespace

QString ToQString(const std::string& text) {
  const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
  if (bytes.isValidUtf8()) return QString::fromUtf8(bytes);
  QString result;
  result.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const size_t length = Utf8Sequence(std::string_view(text).substr(i), code);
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
