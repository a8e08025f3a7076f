/*
 * Adds the quote that closes the one opened by prefix.
 */
#include "text/quoted_text.h"

LongText QuotedText(std::string_view prefix, std::string_view text) {
  LongText quoted(prefix);
  quoted.Append(text);
  quoted.Append('\'');
  return quoted;
}
