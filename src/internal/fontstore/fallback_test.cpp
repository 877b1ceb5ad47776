/*
 * Captures std::clog and matches the whole output against a pattern, so a missing or an extra
 * notice fails the test. The tests use different product names, because a name that has been
 * warned about stays silent for the rest of the process.
 */
#include "internal/fontstore/fallback.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tessel::fontstore {
namespace {

// Collects what goes to std::clog while it lives.
class ClogCapture {
 public:
  // out_ is declared before old_, so its buffer exists when it is swapped in here.
  ClogCapture() : old_(std::clog.rdbuf(out_.rdbuf())) {}
  ~ClogCapture() { std::clog.rdbuf(old_); }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::streambuf* old_;
};

// The product goes into the pattern unescaped, so it must hold no regex metacharacters.
std::string notice(const std::string& product) {
  return product +
         ": built without the tessel_fonts tag; captions use the Liberation Sans fallback "
         "\\(see FONTS\\.md\\)\n";
}

const std::string kStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

TEST(FontStoreFallback, WarnsOncePerProductWithDateAndTime) {
  ClogCapture log;
  Fallback("Wendle panel");
  Fallback("Wendle panel");
  Fallback("Other product");
  Fallback("Wendle panel");
  // Four calls must leave two lines, in the order of first use.
  EXPECT_TRUE(std::regex_match(
      log.text(), std::regex(kStamp + notice("Wendle panel") + kStamp + notice("Other product"))))
      << log.text();
}

TEST(FontStoreFallback, ConcurrentFirstUsesWarnOnce) {
  ClogCapture log;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { Fallback("Raced product"); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(std::regex_match(log.text(), std::regex(kStamp + notice("Raced product"))))
      << log.text();
}

}  // namespace
}  // namespace tessel::fontstore
