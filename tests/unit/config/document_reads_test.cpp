// What the loader reads of a document, recorded element by element: the schema lists
// exactly those names, and the unread attributes and elements of a document are found
// with their rows.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "config/document_reads.h"
#include "installed_check_support.h"
#include "platform/os_info.h"

namespace {

// One element of every kind and type the loader knows, with values it accepts.
const char kEveryKind[] = R"(<configurations>
  <schema version="2.0.3704.0" />
  <fileattributes><fileattribute name="CompanyName" value="Corvane" /></fileattributes>
  <configuration type="install">
    <component type="msi" id="msi" />
    <component type="msu" id="msu" />
    <component type="msp" id="msp" />
    <component type="exe" id="exe" />
    <component type="openfile" id="openfile" />
    <component type="cmd" id="cmd">
      <installedcheck type="check_registry_value" />
      <installedcheck type="check_file" />
      <installedcheck type="check_directory" />
      <installedcheck type="check_product" />
      <installedcheckoperator type="And"><installedcheck type="check_directory" /></installedcheckoperator>
      <downloaddialog><download sourceurl="http://127.0.0.1/x" /></downloaddialog>
      <embedfile /><embedfolder />
    </component>
    <control type="label" check="enabled" font_size="8" />
    <control type="checkbox" check="enabled" font_size="8" />
    <control type="edit" check="enabled" font_size="8" />
    <control type="browse" check="enabled" font_size="8" />
    <control type="license" check="enabled" font_size="8" />
    <control type="hyperlink" check="enabled" font_size="8" />
    <control type="image" check="enabled" />
  </configuration>
  <configuration type="reference">
    <configfile filename="x.xml" />
    <downloaddialog><download sourceurl="http://127.0.0.1/x.xml" /></downloaddialog>
  </configuration>
</configurations>)";

using NamesByElement = std::map<std::string, std::set<std::string>>;

// TinyXML reports a parse error through the document and does not throw, hence the explicit test.
// ASSERT needs a function returning void and leaves only this helper, so the caller continues with
// whatever was parsed.
void Parse(TiXmlDocument& document, const char* text) {
  document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
  ASSERT_FALSE(document.Error()) << document.ErrorDesc();
}

// The schema as a reader of it sees it: each element name with its attributes, and the
// values of each enumerated simple type.
struct SchemaModel {
  NamesByElement attributes;                           // element name -> attribute names
  std::map<std::string, std::string> attribute_types;  // "element/attribute" -> simple type name
  NamesByElement enumerations;                         // simple type -> values
  std::map<std::string, std::string> patterns;         // simple type -> its pattern
};

// Walks the whole schema tree, so declarations nested at any depth are found. Elements and complex
// types go into separate maps because an element may be declared before its type; ReadSchema joins
// them afterwards. The complex_types pointers refer to nodes of the parsed document and are valid
// only as long as it exists.
void CollectSchema(const TiXmlElement* node, SchemaModel& schema, std::map<std::string, std::string>& element_types,
                   std::map<std::string, const TiXmlElement*>& complex_types) {
  for (const TiXmlElement* child = node->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    const std::string kind = child->Value();
    const char* name = child->Attribute("name");
    if (kind == "xs:element" && name != nullptr) {
      const std::string type = child->Attribute("type") ? child->Attribute("type") : "";
      // emplace keeps the first entry when the name is already there and returns that entry in
      // both cases. The comparison therefore passes for a new element and for a repeated one of
      // the same type, and fails when one name is declared with two types. The comparison by
      // element name relies on this.
      auto known = element_types.emplace(name, type);
      EXPECT_EQ(type, known.first->second) << "element " << name << " has two types";
    } else if (kind == "xs:complexType" && name != nullptr) {
      complex_types[name] = child;
    } else if (kind == "xs:simpleType" && name != nullptr) {
      const TiXmlElement* restriction = child->FirstChildElement("xs:restriction");
      // The conditional gives a null start when the simple type has no xs:restriction, and the
      // loop then does not run.
      for (const TiXmlElement* value = restriction ? restriction->FirstChildElement("xs:enumeration") : nullptr;
           value != nullptr; value = value->NextSiblingElement("xs:enumeration")) {
        schema.enumerations[name].insert(value->Attribute("value"));
      }
      const TiXmlElement* pattern = restriction ? restriction->FirstChildElement("xs:pattern") : nullptr;
      if (pattern != nullptr) schema.patterns[name] = pattern->Attribute("value");
    }
    // The descent happens for all kinds of node, named or not, because an unnamed type or a
    // sequence can contain further element declarations.
    CollectSchema(child, schema, element_types, complex_types);
  }
}

SchemaModel ReadSchema() {
  // A path such as /a/b.xsd becomes Z:\a\b.xsd. Wine by default maps its Z: drive to the root of
  // the host's file system, which is how a test running there reaches a file of the source tree.
  const ByteBuffer bytes = ReadWholeFile(ReplaceAll(L"Z:" + Utf8ToWide(CORVANE_SCHEMA), L"/", L"\\"));
  TiXmlDocument document;
  // Parse expects a null-terminated string, which the byte buffer does not promise, so the bytes
  // are copied into a std::string first.
  document.Parse(std::string(bytes.begin(), bytes.end()).c_str(), nullptr, TIXML_ENCODING_UTF8);
  EXPECT_FALSE(document.Error()) << document.ErrorDesc();
  SchemaModel schema;
  std::map<std::string, std::string> element_types;
  std::map<std::string, const TiXmlElement*> complex_types;
  // After a failed parse there may be no root. The model then stays empty, and the EXPECT above
  // has already recorded the reason.
  if (document.RootElement() != nullptr) CollectSchema(document.RootElement(), schema, element_types, complex_types);
  for (const auto& [element, type] : element_types) {
    auto complex = complex_types.find(type);
    EXPECT_NE(complex_types.end(), complex) << "no complex type " << type << " for " << element;
    // EXPECT does not stop the function, so the loop has to skip this element itself before the
    // end iterator is dereferenced below.
    if (complex == complex_types.end()) continue;
    schema.attributes[element];  // an element without attributes is still an element
    // Only attributes declared directly under the complex type are collected. One placed in an
    // attribute group or an extension would be missing from the model and be reported as lacking
    // in the schema.
    for (const TiXmlElement* attribute = complex->second->FirstChildElement("xs:attribute"); attribute != nullptr;
         attribute = attribute->NextSiblingElement("xs:attribute")) {
      schema.attributes[element].insert(attribute->Attribute("name"));
      schema.attribute_types[element + "/" + attribute->Attribute("name")] = attribute->Attribute("type");
    }
  }
  // The model holds copies of the strings and no node pointers, so it remains usable after the
  // document is destroyed on return.
  return schema;
}

// Puts a space before each name, in the sorted order of the set: b and a give " a b". Equal sets
// thus give equal text, which lets the schema test compare two sets through it and get a readable
// message.
std::string Listed(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text.empty() ? " (none)" : text;
}

class DocumentReadsTest : public LoggedTest {};

TEST_F(DocumentReadsTest, SchemaListsExactlyWhatTheLoaderReads) {
  TiXmlDocument document;
  Parse(document, kEveryKind);
  NamesByElement read;
  NamesByElement types;  // element -> the type attributes the coverage document gives
  for (const auto& [element, reads] : RecordReads(document)) {
    // Each element of the coverage document must really have been loaded. One that the loader
    // passed over would add no attributes, and the comparison below would then blame the schema.
    EXPECT_TRUE(reads.loaded) << element->Value() << " at row " << element->Row() << " was not loaded";
    // The reads are merged by element name, so the seven control elements together make up one set
    // for "control". The schema side has the same shape, with one type and one attribute list for
    // each element name.
    read[element->Value()].insert(reads.attributes.begin(), reads.attributes.end());
    if (const char* type = element->Attribute("type")) types[element->Value()].insert(type);
  }
  const SchemaModel schema = ReadSchema();

  // Names are taken from both sides, so an element known only to the loader or only to the schema
  // is compared too and not silently left out.
  std::set<std::string> elements;
  for (const auto& entry : read) elements.insert(entry.first);
  for (const auto& entry : schema.attributes) elements.insert(entry.first);
  for (const std::string& element : elements) {
    // For an element that only the schema has, the index operator adds an empty set, and all its
    // schema attributes then turn up as extra.
    const std::set<std::string>& loader = read[element];
    const auto in_schema = schema.attributes.find(element);
    // This has to be an ASSERT, as the iterator is dereferenced in the loops that follow.
    ASSERT_NE(schema.attributes.end(), in_schema) << "the schema has no element " << element;
    std::set<std::string> missing, extra;
    for (const std::string& name : loader) {
      if (!in_schema->second.count(name)) missing.insert(name);
    }
    for (const std::string& name : in_schema->second) {
      if (!loader.count(name)) extra.insert(name);
    }
    EXPECT_TRUE(missing.empty()) << "the loader reads, the schema lacks, on " << element << ":" << Listed(missing);
    EXPECT_TRUE(extra.empty()) << "the schema lists, the loader never reads, on " << element << ":" << Listed(extra);
  }
  // The coverage document holds one element of every type the schema enumerates, so a
  // type that reads attributes of its own cannot be left out of the comparison.
  for (const char* element : {"configuration", "component", "control", "installedcheck"}) {
    // The lookup goes from the element's type attribute to the name of its simple type and from
    // there to the listed values. at() throws if either step finds nothing, so a renamed schema
    // type ends the test instead of passing with an empty list.
    const std::string type = schema.attribute_types.at(std::string(element) + "/type");
    EXPECT_EQ(Listed(schema.enumerations.at(type)), Listed(types[element])) << element;
  }
}

TEST_F(DocumentReadsTest, SchemaKnowsEveryOperatingSystemIdentifier) {
  const SchemaModel schema = ReadSchema();
  std::set<int32_t> listed;
  // The filter list spells the identifiers out four times: the first and the further
  // entries, as inclusions and as exclusions.
  const std::string& filter = schema.patterns.at("osFilterList");
  for (const std::string& name : schema.enumerations.at("osIdentifier")) {
    // An empty name has no code to look up, and find would match it at each position of the
    // pattern.
    if (name.empty()) continue;
    listed.insert(OsCodeFromName(Utf8ToWide(name)));
    size_t alternatives = 0;
    // Plain substring matches are not enough, because one identifier can be part of a longer one.
    // A match counts only between the delimiters of an alternative: in "(AB|A)" the A at index 1
    // is followed by B and is dropped, while the A at index 4 stands between | and ) and counts.
    // For a match at the very end, indexing a string at its size yields the null character, which
    // is no delimiter.
    for (size_t at = filter.find(name); at != std::string::npos; at = filter.find(name, at + 1)) {
      const char before = at > 0 ? filter[at - 1] : '\0', after = filter[at + name.size()];
      if ((before == '(' || before == '|') && (after == '|' || after == ')')) ++alternatives;
    }
    EXPECT_EQ(4u, alternatives) << name << " in the osFilterList pattern";
  }
  std::set<int32_t> known;
  // The known codes are found by trying: OsDescription throws for a code it does not know, and the
  // exception is swallowed as the negative answer. A code of 1000 or more would not be found, so
  // the limit must be raised if such codes are introduced.
  for (int32_t code = 0; code < 1000; ++code) {
    try {
      OsDescription(code);
      known.insert(code);
    } catch (const std::exception&) {
    }
  }
  // Comparing the sets works in both directions: a code without a schema name fails, and so does a
  // schema name whose code has no description. Two names for the same code count once.
  EXPECT_EQ(known, listed);
}

// Gives one line in the form "row:column kind name in owner", followed by the suggestion in
// brackets if there is one. The expected texts below depend on this exact format.
std::string Describe(const UnreadItem& item) {
  std::string text = std::to_string(item.row) + ":" + std::to_string(item.column) +
                     (item.is_element ? " element " : " attribute ") + WideToAnsi(item.name) + " in " +
                     WideToAnsi(item.owner);
  if (!item.suggestion.empty()) text += " (" + WideToAnsi(item.suggestion) + ")";
  return text;
}

TEST_F(DocumentReadsTest, FindsWhatTheLoaderDoesNotRead) {
  struct Case {
    const char* name;
    const char* document;
    std::vector<std::string> expected;
  };
  // Rows and columns count from one and point at the start of the name or tag: six spaces before
  // dialog_captoin make it 3:7. Whether an attribute counts as read depends on the type, so
  // package is reported on the cmd component but not on the msi one. For an element that is passed
  // over, only the element itself is listed, without its attributes or children: embedfile
  // appears, while sourcefilepath and x do not.
  const Case cases[] = {
      {"a document of known names only",
       "<configurations log_enabled=\"true\">\n<configuration type=\"install\" dialog_caption=\"x\" "
       "/>\n</configurations>",
       {}},
      {"a misspelt attribute, with the name meant",
       "<configurations>\n  <configuration type=\"install\"\n      dialog_captoin=\"Setup\" />\n</configurations>",
       {"3:7 attribute dialog_captoin in <configuration type=\"install\"> (dialog_caption)"}},
      {"an attribute of another type, a note and a name far from all",
       "<configurations><configuration type=\"install\">\n"
       "<component type=\"cmd\" package=\"a.msi\" note=\"mine\" command=\"x\" />\n"
       "<component type=\"msi\" package=\"a.msi\" />\n"
       "</configuration></configurations>",
       {"2:23 attribute package in <component type=\"cmd\">", "2:39 attribute note in <component type=\"cmd\">"}},
      {"an install attribute on a reference configuration",
       "<configurations><configuration type=\"reference\" dialog_caption=\"x\"><configfile filename=\"a.xml\" />"
       "</configuration></configurations>",
       {"1:49 attribute dialog_caption in <configuration type=\"reference\">"}},
      {"elements the loader passes over, and nothing below them",
       "<configurations><configuration type=\"install\">\n"
       "<embedfile sourcefilepath=\"a\"><x /></embedfile>\n"
       "<component type=\"cmd\" id=\"c\"><installedcheck type=\"check_directory\" path=\"C:\\\"><y /></installedcheck>"
       "</component>\n</configuration></configurations>",
       {"2:1 element embedfile in <configuration type=\"install\">",
        "3:80 element y in <installedcheck type=\"check_directory\">"}},
      {"schema markup for editors is not the loader's",
       "<configurations xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xsi:noNamespaceSchemaLocation=\"corvane.xsd\" />",
       {}},
  };
  for (const Case& test : cases) {
    TiXmlDocument document;
    Parse(document, test.document);
    std::vector<std::string> found;
    for (const UnreadItem& item : FindUnreadItems(document)) found.push_back(Describe(item));
    // The vectors are compared in order, so the items must also be found in document order.
    EXPECT_EQ(test.expected, found) << test.name;
  }
}

TEST_F(DocumentReadsTest, LoadFailuresPassThroughAndTheDocumentIsLeftAsItWas) {
  TiXmlDocument document;
  Parse(document, "<configurations><configuration type=\"install\" /><foo /></configurations>");
  // The unknown foo comes after a valid configuration, so the load fails when part of the document
  // has already been processed. The loader's own message must come out unchanged.
  EXPECT_EQ(L"Unexpected node 'foo'", ErrorOf([&] { FindUnreadItems(document); }));
  const TiXmlElement* root = document.RootElement();
  // TinyXML starts the user data of a node as null, so any other value here would have been left
  // behind by the failed call. The root and its two children are all the elements this document
  // has, which is why the loop need not go deeper.
  EXPECT_EQ(nullptr, root->GetUserData());
  for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    EXPECT_EQ(nullptr, child->GetUserData()) << child->Value();
  }
}

}  // namespace
