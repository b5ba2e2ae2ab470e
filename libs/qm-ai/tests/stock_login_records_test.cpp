// The stock item and its credit list, and the capture login: written forms checked against
// Python's own JSON writer, and the readers' rules as tables of texts.
#include "qm/ai/capture_login.hpp"
#include "qm/ai/stock.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace stock = qm_ai::stock;
namespace logins = qm_ai::capture_logins;

// What python3 prints for `program` (stdin holds `input`).
std::string python(const std::string& program, const std::string& input) {
  // mkstemp writes the real name over the six X's, so this has to be a writable array and not a
  // pointer to a literal. From then on it is the path the shell reads and the one removed at the
  // end.
  char name[] = "/tmp/qm-ai-py-XXXXXX";
  const int fd = ::mkstemp(name);
  EXPECT_GE(fd, 0);
  // The stream takes over the descriptor, so the one fclose below flushes the input and closes
  // both. That has to happen before the shell opens the file by name, or Python could read a cut
  // text.
  FILE* f = ::fdopen(fd, "w");
  std::fwrite(input.data(), 1, input.size(), f);
  std::fclose(f);
  // The program stands in single quotes for the shell, so it must contain none itself; the callers
  // write their Python strings with double quotes. The input goes through the file and needs no
  // quoting, whatever bytes it holds.
  const std::string command = "python3 -c '" + program + "' < " + name;
  FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  // fread gives 0 at the end of the output, which ends the loop; longer output arrives in several
  // pieces of up to 4096 bytes.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // pclose waits for the shell and returns its status. Python exits with an error when json.loads
  // refuses the input, so a written form that isn't JSON fails here as well as in the caller's
  // comparison.
  EXPECT_EQ(::pclose(p), 0) << program;
  std::remove(name);
  return out;
}

// The title has quotes that need escaping, the name a letter outside ASCII that must come out as
// it is, and the file link is set so that its absence from the written text means something. In
// the struct the file link comes before the seconds; in the array form read below, the seconds
// come tenth and the file link eleventh.
stock::StockItem photo() {
  return {42,
          stock::StockKind::photo,
          4000,
          3000,
          "Hills \"at\" dawn",
          "Ana Łuk",
          "https://stock.test/@ana",
          "https://stock.test/photo/42",
          "https://stock.test/p/42.jpg",
          "https://stock.test/f/42.jpg",
          std::nullopt};
}

TEST(StockItem, WritesItsKeysInOrderWithoutTheFileAndWithSecondsOnlyWhenGiven) {
  auto video = photo();
  video.kind = stock::StockKind::video;
  // Zero is a given value and is written as "seconds":0; only an item without a value leaves the
  // key out, as photo() does above.
  video.seconds = 0;
  EXPECT_EQ(
      qm_core::rec::to_text(photo()),
      R"({"id":42,"kind":"photo","width":4000,"height":3000,"title":"Hills \"at\" dawn","by":"Ana Łuk",)"
      R"("by_url":"https://stock.test/@ana","url":"https://stock.test/photo/42",)"
      R"("preview":"https://stock.test/p/42.jpg"})");
  const std::string v = qm_core::rec::to_text(video);
  EXPECT_TRUE(v.ends_with(R"("preview":"https://stock.test/p/42.jpg","seconds":0})")) << v;
  EXPECT_NE(v.find(R"("kind":"video")"), std::string::npos);

  // The credit list is Python's indent=2 form of the same values, and reads back with every
  // file link empty.
  const stock::CreditList credits = {{"hills.jpg", photo()}, {"clip 2.mp4", video}};
  // The writer's own text is fed to Python and printed again, so this comparison covers layout,
  // escaping and number forms, not whether the values are right. The literals above and the
  // reading back below cover the values.
  const std::string written = stock::write_credits(credits);
  const std::string reference = python(
      "import json,sys; sys.stdout.write(json.dumps(json.loads(sys.stdin.read()), indent=2, "
      "ensure_ascii=False))",
      written);
  EXPECT_EQ(written, reference);
  EXPECT_EQ(stock::write_credits({}), "[]");
  auto back = stock::read_credits(written);
  ASSERT_TRUE(back) << back.error().message;
  ASSERT_EQ(back->size(), 2u);
  auto expected = credits;
  // The written list has no file links, so the expected copy must lose them before the whole lists
  // can be compared.
  for (auto& [name, item] : expected) item.file.clear();
  EXPECT_EQ(*back, expected);
  auto empty = stock::read_credits(" [ ] \n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(StockItem, ReadsTheObjectAndArrayFormsByTheirRules) {
  // The nine required fields without their braces, so that a case can append more keys before
  // closing the object. Seconds and file are the two that may be missing.
  const std::string base =
      R"("id":7,"kind":"video","width":1920,"height":1080,"title":"t","by":"b","by_url":"bu","url":"u","preview":"p")";
  // A case with `missing` also requires the error to name that field in backquotes. It serves for
  // absent fields and for the repeated title alike; left empty, just the failure is checked.
  const struct {
    std::string text;
    bool ok;
    std::string missing = {};  // the field a failure names
  } cases[] = {
      {"{" + base + "}", true},
      {"{" + base + R"(,"seconds":null})", true},
      {"{" + base + R"(,"seconds":12,"file":"f"})", true},
      {"{" + base + R"(,"extra":{"deep":[1,{"x":null}]}})", true},
      {R"({"id":7,"kind":{"video":null},"width":1,"height":1,"title":"t","by":"b","by_url":"","url":"","preview":""})",
       true},
      {R"([7,"photo",1,2,"t","b","bu","u","p"])", true},
      {R"([7,"photo",1,2,"t","b","bu","u","p",5,"f"])", true},
      {R"([7,"photo",1,2,"t","b","bu","u","p",5,"f","x"])", false},
      {R"([7,"photo",1,2,"t","b","bu","u"])", false},
      {R"({"id":7,"kind":"Photo","width":1,"height":1,"title":"t","by":"b","by_url":"","url":"","preview":""})",
       false},
      {R"({"id":7,"kind":{"video":1},"width":1,"height":1,"title":"t","by":"b","by_url":"","url":"","preview":""})",
       false},
      {R"({"id":7,"kind":{},"width":1,"height":1,"title":"t","by":"b","by_url":"","url":"","preview":""})",
       false},
      {R"({"id":7,"kind":"photo","width":1920.0,"height":1,"title":"t","by":"b","by_url":"","url":"","preview":""})",
       false},
      {R"({"id":7,"kind":"photo","width":-1,"height":1,"title":"t","by":"b","by_url":"","url":"","preview":""})",
       false},
      {R"({"id":7,"kind":"photo","width":4294967296,"height":1,"title":"t","by":"b","by_url":"","url":"","preview":""})",
       false},
      {R"({"id":"7","kind":"photo","width":1,"height":1,"title":"t","by":"b","by_url":"","url":"","preview":""})",
       false},
      {"{" + base + R"(,"title":"again"})", false, "title"},
      {"{" + base + R"(,"file":null})", false},
      {R"({"kind":"photo","width":1,"height":1,"by":"b","by_url":"","url":"","preview":""})", false,
       "id"},
      {R"({"id":7,"kind":"photo","width":1,"height":1,"title":"t","by":"b","by_url":"","url":""})",
       false, "preview"},
      {"\"photo\"", false},
  };
  // The array form takes 9 to 11 elements, so 8 and 12 fail. A kind is its exact lower-case name,
  // or an object with that name as key and null as value. Sizes are whole numbers in 32 bits:
  // 1920.0, -1 and 4294967296 (2 to the 32nd) are refused. Null stands for absent seconds but is
  // no file link, and unknown keys are skipped however deep their values go.
  for (const auto& c : cases) {
    auto item = qm_core::rec::from_text<stock::StockItem>(c.text);
    EXPECT_EQ(item.has_value(), c.ok) << c.text << (item ? "" : " -> " + item.error().message);
    if (!item && !c.missing.empty()) {
      EXPECT_NE(item.error().message.find("`" + c.missing + "`"), std::string::npos)
          << item.error().message;
    }
  }
  // The shortest array is accepted above; here its two left-out elements are checked to be no
  // seconds and an empty file link.
  auto nine = qm_core::rec::from_text<stock::StockItem>(R"([7,"photo",1,2,"t","b","bu","u","p"])");
  ASSERT_TRUE(nine);
  EXPECT_EQ(nine->seconds, std::nullopt);
  EXPECT_EQ(nine->file, "");
  auto nulled = qm_core::rec::from_text<stock::StockItem>("{" + base + R"(,"seconds":null})");
  ASSERT_TRUE(nulled);
  EXPECT_EQ(nulled->seconds, std::nullopt);

  // The credit list is all or nothing, and nothing may follow it.
  for (const std::string& bad : {
           // In order: an item one element short, a pair without its item, a pair with a third
           // element, a bare name instead of a pair, and text after a complete list.
           std::string(R"([["a.jpg",[7,"photo",1,2,"t","b","bu","u"]]])"),
           std::string(R"([["a.jpg"]])"),
           std::string(R"([["a.jpg",[7,"photo",1,2,"t","b","bu","u","p"],"x"]])"),
           std::string(R"(["a.jpg"])"),
           std::string("[] x"),
       })
    EXPECT_FALSE(stock::read_credits(bad)) << bad;
}

TEST(StockItem, AVideoTitleFromItsPageAddress) {
  struct Case {
    const char* slug;
    std::vector<std::string_view> words;
  };
  // The slug is cut at hyphens. Empty pieces and pieces made of digits alone are dropped wherever
  // they stand, so top-10-tips gives top and tips, while part2 keeps its digit because it has
  // letters too.
  const Case cases[] = {
      {"green-leaves-on-a-tree-12345", {"green", "leaves", "on", "a", "tree"}},
      {"2024--01", {}},
      {"top-10-tips", {"top", "tips"}},
      {"part2-intro", {"part2", "intro"}},
      {"sunset", {"sunset"}},
      {"12345", {}},
      {"", {}},
      {"-a-", {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(stock::slug_words(c.slug), c.words) << c.slug;
  // The page's last segment; a title ending in a word keeps it (it isn't taken for the number).
  EXPECT_EQ(stock::title_from_page("https://www.pexels.com/video/green-leaves-on-a-tree-12345/"),
            "Green leaves on a tree");
  // No closing slash and no number: the last segment is still found and all of it becomes the
  // title. An address whose segment is just a number gives an empty title.
  EXPECT_EQ(stock::title_from_page("https://www.pexels.com/video/city-lights"), "City lights");
  EXPECT_EQ(stock::title_from_page("https://www.pexels.com/video/4434242/"), "");
  // A bare slug works without an address around it, and a first letter outside ASCII comes through
  // whole.
  EXPECT_EQ(stock::title_from_page("Ölberg-view-9"), "Ölberg view");
}

TEST(CaptureLogin, WritesACompactObjectAndReadsItsFormsBack) {
  // The user name is empty to show that its key is written all the same. The password mixes a
  // quote, a backslash, a two-byte letter and a line break, which need different treatment in
  // JSON.
  const logins::Login login{"https://app.example.test/in", "", "p\"a\\ss wörd\n"};
  const std::string written = logins::write_login(login);
  EXPECT_EQ(written,
            python("import json,sys; sys.stdout.write(json.dumps(json.loads(sys.stdin.read()), "
                   "separators=(\",\", \":\"), ensure_ascii=False))",
                   written));
  EXPECT_EQ(written,
            R"({"site":"https://app.example.test/in","username":"","password":"p\"a\\ss wörd\n"})");
  auto back = logins::read_login(written);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, login);

  // Object keys may come in any order and unknown ones are skipped; the array form needs exactly
  // three elements. A repeated key is refused even when both values agree, and null is not a
  // string.
  const struct {
    std::string text;
    bool ok;
    std::string missing = {};
  } cases[] = {
      {R"({"password":"c","site":"a","username":"b"})", true},
      {R"( {"site":"a","note":[1,2],"username":"b","password":"c"} )", true},
      {R"(["a","b","c"])", true},
      {R"(["a","b"])", false},
      {R"(["a","b","c","d"])", false},
      {R"({"site":"a","username":"b"})", false, "password"},
      {R"({"username":"b"})", false, "site"},
      {R"({"site":"a","username":"b","username":"b","password":"c"})", false, "username"},
      {R"({"site":"a","username":"b","password":null})", false},
      {R"({"site":"a","username":"b","password":"c"} {})", false},
      {R"("a")", false},
  };
  for (const auto& c : cases) {
    auto r = logins::read_login(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text << (r ? "" : " -> " + r.error().message);
    if (r) {
      // The accepted texts all spell the same login, so one expected value serves them. The
      // parentheses keep the macro from splitting the braces at their commas.
      EXPECT_EQ(*r, (logins::Login{"a", "b", "c"})) << c.text;
    }
    if (!r && !c.missing.empty()) {
      EXPECT_NE(r.error().message.find("`" + c.missing + "`"), std::string::npos)
          << r.error().message;
    }
  }
}

}  // namespace
