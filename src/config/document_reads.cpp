#include "config/document_reads.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

#include "config/config_file.h"
#include "platform/error.h"
#include "platform/text.h"
#include "session/variables.h"

namespace {

// Takes siblings in a loop and children by recursion, so a parent lands before its descendants: a
// holding b and d, with c inside b, gives a, b, c, d.
void CollectElements(const TiXmlElement* element, std::vector<const TiXmlElement*>& elements) {
  for (; element != nullptr; element = element->NextSiblingElement()) {
    elements.push_back(element);
    CollectElements(element->FirstChildElement(), elements);
  }
}

// Clears the user data it set, whatever way the load ends.
class Attached {
 public:
  // Both vectors must outlive this object and stay unresized, with at least one entry in reads per
  // element, because the addresses of those entries go into the document.
  Attached(const std::vector<const TiXmlElement*>& elements, std::vector<ElementReads>& reads) : elements_(elements) {
    for (size_t i = 0; i < elements_.size(); ++i) Mutable(elements_[i])->SetUserData(&reads[i]);
  }
  ~Attached() {
    for (const TiXmlElement* element : elements_) Mutable(element)->SetUserData(nullptr);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  // User data is the caller's, not part of the document, which the loaders take as const.
  static TiXmlElement* Mutable(const TiXmlElement* element) { return const_cast<TiXmlElement*>(element); }
  const std::vector<const TiXmlElement*>& elements_;
};

bool IsSchemaMarkup(const char* name) {
  // Five matching characters guarantee that name[5] can be read, at worst as the terminator.
  // "xmlns" and "xmlns:a" match, "xmlnsx" does not.
  return (std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':')) ||
         std::strncmp(name, "xsi:", 4) == 0;
}

// Levenshtein distance counted in bytes, with a single row in place of the full table. For "ab"
// and "b" the row goes 0 1, then 1 1, then 2 1, so the result is 1.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The old row[j] is the diagonal neighbour of the next column; it was saved because the line
      // above overwrote it.
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::wstring Suggestion(const ElementReads& reads, const std::string& name) {
  const char* best = nullptr;
  // Starting at 3 with a strict comparison admits distances up to 2 and keeps the first name read
  // on a tie.
  size_t best_distance = 3;
  for (const char* read : reads.attributes) {
    const size_t distance = EditDistance(name, read);
    if (distance < best_distance) {
      best = read;
      best_distance = distance;
    }
  }
  return best != nullptr ? Utf8ToWide(best) : std::wstring();
}

std::vector<const TiXmlElement*> Elements(const TiXmlDocument& document) {
  std::vector<const TiXmlElement*> elements;
  CollectElements(document.RootElement(), elements);
  return elements;
}

// The loader's message for the document, empty when it loads.
std::wstring TryLoad(const TiXmlDocument& document) {
  try {
    Configurations configurations;
    configurations.Load(document.RootElement());
    return std::wstring();
  } catch (const std::exception& error) {
    return ErrorText(error);
  }
}

}  // namespace

bool WasRead(const ElementReads& reads, const char* name) {
  return std::any_of(reads.attributes.begin(), reads.attributes.end(),
                     [name](const char* read) { return std::strcmp(read, name) == 0; });
}

std::wstring DescribeElement(const TiXmlElement* element) {
  if (element == nullptr) return L"the document";
  std::wstring text = Concat({"<", Utf8ToWide(element->Value())});
  if (const char* type = element->Attribute("type")) text.append(L" type=\"").append(Utf8ToWide(type)).append(L"\"");
  text += L">";
  return text;
}

bool FindLoadFailure(const TiXmlDocument& document, LoadFailure& failure) {
  const std::vector<const TiXmlElement*> elements = Elements(document);
  std::vector<ElementReads> reads(elements.size());
  {
    Attached attached(elements, reads);
    failure.message = TryLoad(document);
  }
  if (failure.message.empty() || elements.empty()) return !failure.message.empty();
  auto loaded = [&](const TiXmlNode* node) {
    for (size_t i = 0; i < elements.size(); ++i) {
      if (elements[i] == node) return reads[i].loaded;
    }
    return false;
  };
  size_t at = 0;
  for (size_t i = elements.size() - 1; i > 0; --i) {
    // Only what the loader took up, or met among the children of what it took up, can be it.
    if (!reads[i].loaded && !loaded(elements[i]->Parent())) continue;
    TiXmlDocument copy(document);
    TiXmlElement* removed = const_cast<TiXmlElement*>(Elements(copy)[i]);
    removed->Parent()->RemoveChild(removed);
    if (TryLoad(copy) != failure.message) {
      at = i;
      break;
    }
  }
  const TiXmlElement* element = elements[at];
  failure.row = element->Row();
  failure.column = element->Column();
  if (!reads[at].attributes.empty()) {
    const char* last = reads[at].attributes.back();
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
      if (std::strcmp(attribute->Name(), last) != 0) continue;
      const std::wstring value = Utf8ToWide(attribute->Value());
      if (value.empty() || failure.message.find(value) != std::wstring::npos ||
          failure.message.find(ExpandAllVariables(value)) != std::wstring::npos) {
        failure.row = attribute->Row();
        failure.column = attribute->Column();
      }
    }
  }
  return true;
}

std::vector<std::pair<const TiXmlElement*, ElementReads>> RecordReads(const TiXmlDocument& document) {
  const std::vector<const TiXmlElement*> elements = Elements(document);
  std::vector<ElementReads> reads(elements.size());
  {
    Attached attached(elements, reads);
    Configurations configurations;
    configurations.Load(document.RootElement());
  }
  std::vector<std::pair<const TiXmlElement*, ElementReads>> result;
  for (size_t i = 0; i < elements.size(); ++i) result.emplace_back(elements[i], std::move(reads[i]));
  return result;
}

std::vector<UnreadItem> FindUnreadItems(const TiXmlDocument& document) {
  const auto reads = RecordReads(document);
  std::vector<UnreadItem> items;
  auto loaded = [&reads](const TiXmlNode* node) {
    for (const auto& entry : reads) {
      if (entry.first == node) return entry.second.loaded;
    }
    return true;  // the document node above the root
  };
  for (const auto& [element, element_reads] : reads) {
    const TiXmlElement* parent = element->Parent() != nullptr ? element->Parent()->ToElement() : nullptr;
    if (!element_reads.loaded) {
      if (loaded(element->Parent())) {
        items.push_back(UnreadItem{element->Row(), element->Column(), true, Utf8ToWide(element->Value()),
                                   DescribeElement(parent), std::wstring()});
      }
      continue;
    }
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
      if (IsSchemaMarkup(attribute->Name()) || WasRead(element_reads, attribute->Name())) continue;
      items.push_back(UnreadItem{attribute->Row(), attribute->Column(), false, Utf8ToWide(attribute->Name()),
                                 DescribeElement(element), Suggestion(element_reads, attribute->Name())});
    }
  }
  return items;
}
