// The XML parser as the configuration loader uses it: a zero-terminated buffer, the
// encoding left to the parser, and row and column of an error.
#include <gtest/gtest.h>
#include <tinyxml.h>

TEST(TinyXml, ParsesElementsAndAttributes) {
  TiXmlDocument document;
  document.Parse(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<configurations schema=\"2.0.3704.0\"><configuration type=\"install\" name=\"caf\xC3\xA9\"/></configurations>");
  ASSERT_FALSE(document.Error()) << document.ErrorDesc();
  const TiXmlElement* root = document.RootElement();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->Value(), "configurations");
  EXPECT_STREQ(root->Attribute("schema"), "2.0.3704.0");
  const TiXmlElement* child = root->FirstChildElement("configuration");
  ASSERT_NE(child, nullptr);
  EXPECT_STREQ(child->Attribute("name"), "caf\xC3\xA9");
  EXPECT_EQ(child->Attribute("missing"), nullptr);
}

TEST(TinyXml, ReportsErrorPosition) {
  TiXmlDocument document;
  document.Parse("<a>\n  <b></a>");
  ASSERT_TRUE(document.Error());
  EXPECT_STRNE(document.ErrorDesc(), "");
  EXPECT_EQ(document.ErrorRow(), 2);
  EXPECT_GT(document.ErrorCol(), 0);
}
