// The reference of the flow file (docs/flow-file.md) against the reader's own
// tables: every key the reader acts upon has its row, written with its exact
// text, and every row names a key the reader acts upon.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "run/readflow.hpp"

namespace tarvik {
namespace {

// The keys of the reference: the first cells of the rows of its key tables
// (those whose header begins with "| Key |"), each the key text between
// double quotes as the reader must see it, trailing blanks included.
std::set<std::string> documented_keys() {
  std::ifstream in(std::filesystem::path(TARVIK_SOURCE_DIR) / "docs" / "flow-file.md");
  EXPECT_TRUE(in.good()) << "docs/flow-file.md is missing";
  std::set<std::string> keys;
  bool inKeyTable = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| Key |", 0) == 0) inKeyTable = true;
    if (line.rfind("|", 0) != 0) inKeyTable = false;
    if (!inKeyTable || line.rfind("| \"", 0) != 0) continue;
    const std::size_t end = line.find("\" |", 3);
    EXPECT_NE(end, std::string::npos) << "a key row whose first cell is not one quoted key: " << line;
    if (end != std::string::npos) keys.insert(line.substr(3, end - 3));
  }
  return keys;
}

TEST(FlowKeyReference, EveryAcceptedKeyIsDescribed) {
  const FlowKeyTexts reader = flow_key_texts();
  const std::set<std::string> doc = documented_keys();
  ASSERT_FALSE(reader.global.empty());
  ASSERT_FALSE(reader.body.empty());
  for (const std::string& key : reader.global) EXPECT_EQ(doc.count(key), 1u) << '"' << key << '"';
  for (const std::string& sub : reader.body)
    EXPECT_EQ(doc.count("Body j: " + sub), 1u) << "\"Body j: " << sub << '"';
}

TEST(FlowKeyReference, EveryDescribedKeyIsAccepted) {
  const FlowKeyTexts reader = flow_key_texts();
  std::set<std::string> accepted(reader.global.begin(), reader.global.end());
  for (const std::string& sub : reader.body) accepted.insert("Body j: " + sub);
  for (const std::string& key : documented_keys()) EXPECT_EQ(accepted.count(key), 1u) << '"' << key << '"';
}

}  // namespace
}  // namespace tarvik
