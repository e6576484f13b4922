/*
 * Runs small scripts against engines that have the bound classes registered and compares their
 * results or error texts with fixed values. Most tests go through run() or error_of(), which build
 * a fresh engine for each script; others look straight into the engine's class entries for
 * argument counts and by-reference positions. A small header scanner collects the public member
 * names of the C++ classes, and one test demands a binding for each of them. The last tests cover
 * what engines share: tables counted by a process-wide counter, used from four threads, and a
 * class that was defined before registration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/vx_imaging.h"
#include "platform/script/engine.h"
#include "platform/script/lexer.h"
#include "platform/script/script_binder.h"
#include "platform/script/script_class.h"
#include "platform/text/text_convert.h"
#include "scripting/class_bindings.h"

namespace {

using vx::script::ClassTable;
using vx::script::Engine;
using vx::script::ResultKind;
using vx::script::ScriptError;

// Registers 13 classes, one table each. HundredEnginesShareTablesBuiltOnce has that 13 as a
// number, so adding or removing a call here means changing it there too.
void register_all(Engine& engine) {
  RegisterTvxToolsClass(engine);
  RegisterTvxStringsClass(engine);
  RegisterTvxFilesClass(engine);
  RegisterTvxDateTimeClass(engine);
  RegisterTvxConversionClass(engine);
  RegisterTvxVelmoClass(engine);
  RegisterTvxImagingClass(engine);
  RegisterTvxHTTPAuthenticationClass(engine);
  RegisterTvxHTTPRequestClass(engine);
  RegisterTvxHTTPResponseClass(engine);
  RegisterTvxHTTPClass(engine);
  RegisterTvxMultipartFormDataPartClass(engine);
  RegisterTvxMultipartFormDataClass(engine);
}

// Each call gets its own engine, so no variable or object survives from one script to the next.
// The engine is already destroyed when the caller looks at the result, which is why the scripts
// put texts, numbers, booleans or dates into Result and free their objects themselves. A script
// error leaves this function as an exception.
Variant run(const std::string& source) {
  Engine engine;
  register_all(engine);
  engine.SetSourceCode(vx::utf8_to_utf16(source));
  return engine.Execute();
}

// Catches ScriptError alone, so a host failure such as a division by zero has to reach the caller
// as a script error to pass. Any other exception type escapes and fails the test. The fixed text
// for a script that raises nothing makes a missing error show up as a plain mismatch.
std::string error_of(const std::string& source) {
  try {
    run(source);
  } catch (const ScriptError& e) {
    return vx::utf16_to_utf8(e.ErrorMessage);
  }
  return "(no error)";
}

std::string text(const Variant& v) { return vx::utf16_to_utf8(v.to_string()); }

TEST(ClassBindings, CallsThroughTheEngine) {
  EXPECT_EQ(text(run("Result := TvxStrings.FillIntNullW(7, 3);")), "007");
  EXPECT_EQ(run("Result := TvxConversion.StrToBool(' yes ');"), Variant(true));
  // Noon on 1 January 2000 as two hexadecimal numbers: 000B2408h is day 730120, and 02932E00h is
  // 43200000, the milliseconds in 12 hours.
  EXPECT_EQ(text(run("Result := TvxDateTime.DateTimeToTimeStampStr(EncodeDate(2000, 1, 1) + 0.5, False);")),
            "000B2408h02932E00h");
  // The way back must give a date and not a bare number, hence the check of the type before the
  // value. 36526 is the day number of 1 January 2000, and .5 is noon.
  Variant date = run(
      "Result := TvxDateTime.TimeStampStrToDateTime("
      "TvxDateTime.DateTimeToTimeStampStr(EncodeDate(2000, 1, 1) + 0.5, False));");
  EXPECT_EQ(date.VarType(), varDate);
  EXPECT_DOUBLE_EQ(date.to_double(), 36526.5);
  // Only the folder and the last extension go; the dot inside the name stays.
  EXPECT_EQ(text(run("Result := TvxFiles.ExtractPureFileName('a/b.c.txt');")), "b.c");
  // The same colour in two byte orders. The web form is red first, FF8000; the number has red in
  // the lowest byte, 0x0080FF, which is 128 * 256 + 255 = 33023.
  EXPECT_EQ(
      text(run("Result := TvxImaging.GetWebColor(255, 128, 0) + IntToStr(TvxImaging.GetDelphiColor(255, 128, 0));")),
      "FF800033023");
  EXPECT_EQ(run("Result := TvxImaging.IsOffice('mail.EML') and not TvxImaging.IsImage('scan.webp');"), Variant(true));
  EXPECT_EQ(
      text(run("R := TvxImaging.GetFileMetaDataRecord('T', 'A', 'S', 'K', 'C'); Result := R.KeyWords + R.Creator;")),
      "KC");
  EXPECT_EQ(error_of("TvxImaging.CheckGdPictureResult(13, True);"), "unknown image format");
  EXPECT_EQ(error_of("X := TvxImaging.GetPageCount('/no/such/file.pdf');"), "file /no/such/file.pdf not found");
  EXPECT_EQ(error_of("X := TvxImaging.PixelToTwips(0, 150);"), "Floating point division by zero");
  // A missing file is an answer here, 0 or False, whereas GetPageCount above raises for it.
  EXPECT_EQ(run("Result := (TvxImaging.GetImageOrientation('/no/such/scan.png') = 0) and "
                "not TvxImaging.AutoRotate('/no/such/scan.pdf', True, False);"),
            Variant(true));
  EXPECT_EQ(error_of("TvxImaging.BinarizeImage(nil, 1, 4);"), "object expected, not nil");
  EXPECT_EQ(run("Result := not TvxImaging.ConvertOfficeToPDF('/no/such/a.txt', '/no/such/a.pdf') and "
                "not TvxImaging.ConvertOfficeToTIFF('/no/such/a.jpg', '/no/such/a.tif') and "
                "not TvxImaging.ConvertAnyFileAsTextToTIFF('/no/such/a.csv', '/no/such/a.tif');"),
            Variant(true));
  // 128 bits written as hexadecimal digits make 32 characters, without braces or dashes.
  std::string id = text(run("Result := TvxTools.CreateId;"));
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
}

// N starts at 5 so that N = 0 proves the host wrote to it, and it is compared after the call
// within the same expression. All answers are joined by "and", so one wrong answer turns the whole
// result False; to find it, split the script.
TEST(ClassBindings, PdfPageOperationsTakeListsNilAndAVarCount) {
  // Missing sources answer False without touching anything; the count is
  // set to 0 through the var parameter, the target list may be nil.
  EXPECT_EQ(run("N := 5; L := TStringList.Create; "
                "Result := not TvxImaging.RenderPDFImageOnly('/no/such.pdf', '/no/such.tif', N, 0, 150) and (N = 0) "
                "and not TvxImaging.ExtractPDFImages('/no/such.pdf', '/no/such/', nil) "
                "and not TvxImaging.ExtractPDFImages('/no/such.pdf', '/no/such/', L) "
                "and not TvxImaging.MergePDFs(L, '/no/such/target.pdf') "
                "and not TvxImaging.DeleteEmptyPDFPages('/no/such.pdf') "
                "and not TvxImaging.Stamp('/no/such.png', 'X', -1, -1, 0, 'Arial', -1, 0, 0, 0, 255) "
                "and not TvxImaging.StampPDF('/no/such.pdf', 'X', -1, -1, 0, 'Arial', -1, 0, 0, 0, 255) "
                "and not TvxImaging.StampImage('/no/such.png', 'X', -1, -1, 0, 'Arial', -1, 0, 0, 0, 255) "
                "and not TvxImaging.AddPDFBackground('/no/such.pdf', '/no/such.png', '') "
                "and not TvxImaging.PrintPDF('/no/such.pdf', '', False); L.Free;"),
            Variant(true));
  // An empty list makes MergePDFs answer False, but two named files that do not exist make it
  // raise. The expected text is fetched from the host, so rewording the message does not break the
  // test.
  EXPECT_EQ(error_of("L := TStringList.Create; L.Add('/no/such/a.pdf'); L.Add('/no/such/b.pdf'); "
                     "TvxImaging.MergePDFs(L, '/no/such/target.pdf');"),
            vx::utf16_to_utf8(TvxImaging::GetGdPictureErrorMessage(10)));
}

TEST(ClassBindings, TvxImagingBindsItsMethodsWithTheirParameterLists) {
  // Each method's parameter count, its result and by-reference positions as
  // bound. The binder keeps no parameter names, so the names of the
  // parameters are checked where the methods are declared.
  struct Bound {
    const char16_t* name;
    int arguments;
    // Zero-based positions: the 2 for RenderPDFImageOnly is its third argument, the count.
    std::vector<size_t> by_reference;
  };
  const Bound table[] = {
      {u"DeleteEmptyPDFPages", 1, {}},
      {u"MergePDFs", 2, {}},
      {u"Stamp", 11, {}},
      {u"StampPDF", 11, {}},
      {u"StampImage", 11, {}},
      {u"AddPDFBackground", 3, {}},
      {u"PrintPDF", 3, {}},
      {u"ExtractPDFImages", 3, {}},
      {u"RenderPDFImageOnly", 5, {2}},
      {u"PrepareForOCR", 8, {}},
      {u"RemoveColor", 7, {}},
      {u"ReadOMR", 2, {}},
      {u"PrepareMarker", 2, {}},
  };
  Engine engine;
  register_all(engine);
  const vx::script::ClassEntry* imaging = engine.FindClass(u"TvxImaging");
  ASSERT_NE(imaging, nullptr);
  for (const Bound& b : table) {
    SCOPED_TRACE(vx::utf16_to_utf8(b.name));
    // Lookups go by a folded key and not by the name as written, so the name passes through
    // name_key first.
    const auto* methods = imaging->find_methods(vx::script::name_key(b.name));
    ASSERT_NE(methods, nullptr);
    // Exactly one form is expected, which also makes front() below the right one.
    ASSERT_EQ(methods->size(), 1u);
    const vx::script::MethodEntry& method = methods->front();
    EXPECT_TRUE(method.IsClassMethod);
    EXPECT_EQ(method.ArgCount, b.arguments);
    // Default values in a C++ declaration are not part of a function pointer's type, so the full
    // parameter list is expected with no optional tail.
    EXPECT_EQ(method.DefArgCount, 0);
    EXPECT_NE(method.Result, ResultKind::None);  // a function
    // Checks both directions: a listed position must be by reference and an unlisted one must not
    // be.
    for (size_t i = 0; i < static_cast<size_t>(b.arguments); ++i)
      EXPECT_EQ(method.by_ref(i), std::find(b.by_reference.begin(), b.by_reference.end(), i) != b.by_reference.end())
          << i;
  }
}

TEST(ClassBindings, RecordsObjectsAndVarParameters) {
  struct Case {
    const char* script;
    const char* expected;
  };
  // Each script folds several values into one text, so the expected strings read piece by piece.
  // "vu1/x" is the header stored as X-A and read as x-a, then the user name, the type and the URI.
  // "4041" is code 404 followed by engine 1. In the list case the quotes around 3,5 come from
  // CommaText, which quotes an item holding a comma; that shows two items and not three. There the
  // text is taken before L.Free, as the list is gone afterwards.
  const Case cases[] = {
      // A record result, its fields read by name.
      {"R := TvxStrings.GetBetweenW('a[bc]d', '[', ']', 1, 1); Result := R.ResultString + IntToStr(R.BeginPos);",
       "bc2"},
      // By-reference texts written back.
      {"TvxStrings.SplitFirstStringW('k=v', '=', L, R); Result := L + '|' + R;", "k|v"},
      // An 8-bit character parameter.
      {"Result := TvxStrings.FlatString('a b', '-', False);", "a-b"},
      // A record variable as a by-reference parameter.
      {"var T: TTimeStamp; B := TvxDateTime.StrToTimeStamp('000B2408h02932E00h', T); "
       "Result := IntToStr(T.Date) + '/' + IntToStr(T.Time);",
       "730120/43200000"},
      // A list the script made, filled by the host and handed back.
      {"L := TStringList.Create; S := TvxStrings.GetAllNumbers('a 12 b 3,5', False, True, L).CommaText; L.Free; "
       "Result := S;",
       "12,\"3,5\""},
      // Objects: properties over getter/setter pairs, an indexed property,
      // public fields, an object the request keeps.
      {"Q := TvxHTTPRequest.Create; Q.Header['X-A'] := 'v'; Q.Authentication.UserName := 'u'; "
       "Q.Authentication.AuthType := 1; Q.URI := '/x'; "
       "Result := Q.Header['x-a'] + Q.Authentication.UserName + IntToStr(Q.Authentication.AuthType) + Q.URI; Q.Free;",
       "vu1/x"},
      // A form's part lives on in the script after the form is freed.
      {"F := TvxMultipartFormData.Create; P := F.Add('n', 'v'); C := F.Count; F.Free; Result := P.Name + P.Value + "
       "IntToStr(C);",
       "nv1"},
      {"H := TvxHTTP.Create; H.Response.Code := 404; Result := IntToStr(H.Response.Code) + IntToStr(H.Engine); H.Free;",
       "4041"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(text(run(c.script)), c.expected);
  }
}

TEST(ClassBindings, ObjectsOfAFreedOwnerAndUnsupportedMembersRaise) {
  // The request and its member list go with the HTTP object that owns them.
  EXPECT_EQ(error_of("H := TvxHTTP.Create; Q := H.Request; H.Free; Q.URI := 'x';"),
            "access to a freed object of class TvxHTTPRequest");
  EXPECT_EQ(error_of("Q := TvxHTTPRequest.Create; L := Q.URIPathSegments; Q.Free; N := L.Count;"),
            "access to a freed object of class TStringList");
  EXPECT_EQ(error_of("Q := TvxHTTPRequest.Create; A := Q.Authentication; Q.Free; A.Token := 't';"),
            "access to a freed object of class TvxHTTPAuthentication");
  // An unsupported member still has its name bound and raises only when used, so the test over the
  // public members counts it as present.
  EXPECT_EQ(error_of("S := TvxStrings.ApplyTvxCharset('abc', 0, False);"),
            "TvxStrings.ApplyTvxCharset is not supported on this platform");
  EXPECT_EQ(error_of("Q := TvxHTTPRequest.Create; S := Q.ContentStream;"),
            "TvxHTTPRequest.ContentStream is not supported on this platform");
}

// ---- every public member of the bound classes has a binding -------------------

std::string read_source(const std::string& relative) {
  // VX_SOURCE_DIR comes from the build, so the source tree must be there when the test runs. A
  // file that cannot be opened yields an empty text, which public_members then reports as a class
  // not found.
  std::ifstream in(std::string(VX_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string without_comments(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') ++i;
      // The inner loop stops on the line break and the outer one steps over it, so it is put back
      // here; otherwise the last word before the comment could run into the first word of the next
      // line.
      out += '\n';
    } else if (s.compare(i, 2, "/*") == 0) {
      // Leaves i on the closing slash after the increment below, and the loop then moves past it.
      // With no closing mark the rest of the text is dropped.
      i = s.find("*/", i);
      if (i == std::string::npos) break;
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The cast is needed because std::isalnum is undefined for negative values, which a plain char can
// hold.
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Skips anything behind the last name, then takes the name itself: "static bool IsEmptyW " gives
// "IsEmptyW". A text without any name gives an empty string.
std::string last_identifier(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && !ident_char(s[end - 1])) --end;
  size_t begin = end;
  while (begin > 0 && ident_char(s[begin - 1])) --begin;
  return s.substr(begin, end - begin);
}

// The names of the public member functions and data members of `cls` in
// `header` (constructors, destructors, operators, type aliases and friends
// left out).
std::set<std::string> public_members(const std::string& header, const std::string& cls) {
  std::string src = without_comments(read_source(header));
  std::set<std::string> names;
  // The definition: "class <cls>" followed by its bases and "{" (not a
  // declaration or a friend line, which end with ";").
  size_t i = std::string::npos;
  for (size_t at = src.find("class " + cls); at != std::string::npos; at = src.find("class " + cls, at + 1)) {
    // 6 is the length of "class " with its blank. The check that follows keeps a search for
    // TvxHTTP from stopping at TvxHTTPRequest.
    size_t after = at + 6 + cls.size();
    if (after < src.size() && ident_char(src[after])) continue;
    // If there is no semicolon at all, semi is npos, the largest value, and the brace still counts
    // as first.
    size_t brace = src.find('{', after), semi = src.find(';', after);
    if (brace != std::string::npos && brace < semi) {
      i = brace + 1;
      break;
    }
  }
  EXPECT_NE(i, std::string::npos) << cls << " not found in " << header;
  if (i == std::string::npos) return names;
  int depth = 1;
  // Members of a class are private until a label says otherwise.
  bool is_public = false;
  std::string decl;
  // Closes the declaration collected so far and records its name if it is a public member. It is
  // called at a semicolon, and at an opening brace for methods defined in the class.
  auto finish = [&] {
    std::string d;
    // Turns line breaks and tabs into blanks, so the keywords with a trailing blank below are
    // found in declarations spread over several lines too.
    for (char ch : decl) d += std::isspace(static_cast<unsigned char>(ch)) ? ' ' : ch;
    // Emptied before the early returns, so a skipped declaration never leaks into the next one.
    decl.clear();
    size_t paren = d.find('(');
    // Only the part before the parenthesis matters; parameter names and types must not be taken
    // for the member. Without a parenthesis the whole text stays, as for a data member.
    std::string head_part = d.substr(0, paren);
    if (!is_public || head_part.find_first_not_of(' ') == std::string::npos) return;
    for (const char* skip : {"using ", "friend ", "typedef ", "operator", "~", "template "})
      if (head_part.find(skip) != std::string::npos) return;
    // Cuts the initial value off a data member: from "int Port = kPort" the last name would
    // otherwise be kPort.
    if (paren == std::string::npos) {
      size_t eq = head_part.find('=');
      if (eq != std::string::npos) head_part = head_part.substr(0, eq);
    }
    std::string name = last_identifier(head_part);
    // Dropping the class's own name leaves out the constructors. Overloads fall together into one
    // entry, as the set holds names only.
    if (!name.empty() && name != cls && name != "explicit") names.insert(name);
  };
  // Text is collected only at depth 1, directly inside the class, so method bodies and nested
  // types add nothing from within. The closing brace of the class brings depth to 0 and ends the
  // loop.
  for (; i < src.size() && depth > 0; ++i) {
    char c = src[i];
    if (c == '{') {
      // Must run before the depth goes up: the text before the brace is the head of an inline
      // method.
      if (depth == 1) finish();
      ++depth;
    } else if (c == '}') {
      --depth;
    } else if (depth == 1) {
      if (c == ';') {
        finish();
      } else if (c == ':' && (decl.ends_with("public") || decl.ends_with("private") || decl.ends_with("protected"))) {
        // Reached only when the text before the colon ends in an access keyword. Other colons, as
        // in std::u16string, are kept as part of the declaration.
        std::string word = last_identifier(decl);
        is_public = word == "public";
        decl.clear();
      } else {
        decl += c;
      }
    }
  }
  return names;
}

TEST(ClassBindings, EveryPublicMemberOfTheHeadersIsBound) {
  struct Published {
    const char* script_class;
    // One script class can draw its members from several C++ classes: TvxMultipartFormData must
    // also offer those of TvxObjectDictionary.
    std::vector<std::pair<const char*, const char*>> sources;  // header, C++ class
  };
  const Published classes[] = {
      {"TvxTools", {{"foundation/vx_tools.h", "TvxTools"}}},
      {"TvxStrings", {{"foundation/vx_strings.h", "TvxStrings"}}},
      {"TvxFiles", {{"foundation/vx_files.h", "TvxFiles"}}},
      {"TvxDateTime", {{"foundation/vx_date_time.h", "TvxDateTime"}}},
      {"TvxConversion", {{"foundation/vx_conversion.h", "TvxConversion"}}},
      {"TvxVelmo", {{"runtime/vx_velmo.h", "TvxVelmo"}}},
      {"TvxImaging", {{"imaging/vx_imaging.h", "TvxImaging"}}},
      {"TvxHTTPAuthentication", {{"config/http_authentication.h", "TvxHTTPAuthentication"}}},
      {"TvxHTTPRequest", {{"config/http_request.h", "TvxHTTPRequest"}}},
      {"TvxHTTPResponse", {{"config/http_response.h", "TvxHTTPResponse"}}},
      {"TvxHTTP", {{"config/vx_http.h", "TvxHTTP"}}},
      {"TvxMultipartFormDataPart", {{"config/multipart_form_data.h", "TvxMultipartFormDataPart"}}},
      {"TvxMultipartFormData",
       {{"config/multipart_form_data.h", "TvxMultipartFormData"}, {"runtime/object_dictionary.h", "TvxObjectDictionary"}}},
  };
  Engine engine;
  register_all(engine);
  for (const Published& p : classes) {
    vx::script::ClassEntry* entry = engine.FindClass(vx::utf8_to_utf16(p.script_class));
    ASSERT_NE(entry, nullptr) << p.script_class;
    std::set<std::string> names;
    for (const auto& [header, cls] : p.sources) names.merge(public_members(header, cls));
    // Guards against a scan that finds next to nothing, in which case the loop below would pass
    // without checking anything.
    EXPECT_GT(names.size(), 3u) << p.script_class;
    for (const std::string& name : names) {
      // A setter of a getter/setter pair is the property of the getter's name.
      std::string script_name = name;
      // SetURI is looked up as URI when the header has a member URI as well. Without such a
      // partner, as for a lone SetX, the method keeps its own name.
      if (name.starts_with("Set") && names.count(name.substr(3))) script_name = name.substr(3);
      std::u16string key = vx::utf8_to_utf16(script_name);
      // Member keys are in lower case; 32 is the distance between the ASCII letters, 'A' 65 to 'a'
      // 97.
      for (char16_t& ch : key) ch = (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch + 32) : ch;
      EXPECT_TRUE(entry->find_methods(key) || entry->find_props(key))
          << p.script_class << "." << name << " has no binding";
    }
  }
}

// ---- tables built once, shared by every engine ----------------------------------

TEST(ClassBindings, HundredEnginesShareTablesBuiltOnce) {
  // The counter covers the whole process and earlier tests may have built tables already, so only
  // differences are compared.
  uint64_t before = ClassTable::BuiltCount();
  {
    Engine first;
    register_all(first);
  }
  uint64_t built = ClassTable::BuiltCount() - before;
  EXPECT_LE(built, 13u);
  // The exact count holds only if no table existed before, for example when this test runs alone;
  // otherwise the upper bound above is all that can be said.
  if (before == 0) {
    EXPECT_EQ(built, 13u);
  }

  // 100 engines on four threads at once, each running a call on every class table.
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  // Four threads with 25 engines each give the 100 expected below. Every engine is created, used
  // and destroyed within one thread; only the tables and the counter of right answers are shared.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&right] {
      for (int i = 0; i < 25; ++i) {
        Engine engine;
        register_all(engine);
        engine.SetSourceCode(
            u"Q := TvxHTTPRequest.Create; Q.URI := TvxStrings.FillIntNullW(5, 2); "
            u"Result := Q.URI + TvxConversion.BoolToStr(TvxFiles.FileExists('')); Q.Free;");
        if (engine.Execute() == Variant(u"05False")) ++right;
      }
    });
  }
  // All threads must have ended before the counter is final.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(right.load(), 100);
  // Unchanged since the first engine: the 100 others built no table.
  EXPECT_EQ(ClassTable::BuiltCount() - before, built);
}

TEST(ClassBindings, ADefinedClassIsNotRedefined) {
  Engine engine;
  // Defined before register_all, as the test is about what registration does to a name already
  // taken.
  engine.DefineClass(u"TvxStrings").DefineMethod(u"Mine", 0, vx::script::ResultKind::String, nullptr,
                                                  [](vx::script::CallContext& ctx) { ctx.ReturnOutputArg(Variant(u"own")); },
                                                  true);
  register_all(engine);
  engine.SetSourceCode(u"Result := TvxStrings.Mine;");
  EXPECT_EQ(engine.Execute(), Variant(u"own"));
  // The bound methods are not merged into the existing class either. The key is in lower case, as
  // the lookup expects.
  EXPECT_EQ(engine.FindClass(u"TvxStrings")->find_methods(u"posw"), nullptr);
}

}  // namespace
