/*
 * Writes C++ source text from parsed data blocks: a header for a screen file, and an index over
 * all such headers. cpp_header lists the panel and view names and has a StructWriter turn each
 * block into a struct with its members in offset order. A field becomes a member unless it is an
 * index word that a list or scroll member already covers; such words lie behind the start of that
 * member, so one pass over the fields is enough. Size and offset assertions and a table of the
 * members follow the struct. index_header ties those tables to the name, size and two functions of
 * each block.
 */
#include "operator/screen_tool/cpp_header.h"

#include <map>
#include <set>

namespace qel::screens {

using definitions::FieldDescription;

namespace {

constexpr std::string_view flags_field = "%FLAGS";

std::string number(std::size_t value) { return std::to_string(value); }

int end_of(const FieldDescription& field) {
  return field.offset + field.element_length * field.element_count;
}

std::string extent(const FieldDescription& field) {
  return field.element_count > 1 ? "[" + number(field.element_count) + "]" : "";
}

// The initialiser of an array of blank texts.
std::string blank_texts(std::size_t count) {
  std::string list = "{";
  for (std::size_t index = 0; index < count; ++index) list += index == 0 ? "\"\"" : ", \"\"";
  return list + "}";
}

bool is_unnamed(const FieldDescription& field) { return field.name.view().starts_with('$'); }

// A gap is bytes; a field that a line declares, even without a name, is characters in the transfer form.
std::string element_type(const FieldDescription& field, bool named, bool gap) {
  const std::string length = number(field.element_length);
  if (field.is_text()) return (gap ? "Bytes<" : "Text<") + length + ">";
  if (field.element_length == 4) return "U32";
  return named ? "screen::PanelWord" : "U16";
}

// The members of one data block, in the order of their offsets.
class StructWriter {
 public:
  // emplace keeps the first array of an index word; a later array with the same word puts it in
  // shared_. member_of relies on both, so they are filled before anything is written.
  explicit StructWriter(const DataDefinition& data) : data_(data) {
    for (const FieldDescription& field : data.fields) {
      if (field.vertical_index.blank()) continue;
      const auto [there, first] = users_.emplace(field.vertical_index.str(), &field);
      if (!first) shared_.insert(field.vertical_index.str());
    }
  }

  // To be called once for each writer: members_ grows with each call and is read again for the
  // assertions and the table.
  std::string write() {
    std::string text = "// data " + data_.name + " " + number(data_.length) + "\n";
    text += "struct " + data_.name + " {\n";
    text += "  static constexpr std::string_view name = \"" + data_.name + "\";\n";
    text += "  struct field {\n";
    for (const FieldDescription& field : data_.fields) {
      // A name that begins with % is no C++ identifier, and one that begins with $ was only made
      // up from an offset.
      if (is_unnamed(field) || field.name.view().starts_with('%')) continue;
      text +=
          "    static constexpr std::string_view " + field.name.str() + " = \"" + field.name.str() + "\";\n";
    }
    text += "  };\n\n";
    for (std::size_t index = 0; index < data_.fields.size(); ++index) {
      const FieldDescription& field = data_.fields[index];
      // member_of adds offsets to skipped_ while this loop runs, and they lie beyond its own
      // field's, so the fields must come in ascending order.
      if (skipped_.contains(field.offset)) continue;
      const Member member = member_of(field);
      text += "  " + member.type + " " + member.name + member.extent + member.initial + ";\n";
      members_.push_back(member);
    }
    text += "};\n";
    text += "QEL_ASSERT_SIZE(" + data_.name + ", " + number(data_.length) + ");\n";
    for (const Member& member : members_)
      text += "QEL_ASSERT_OFFSET(" + data_.name + ", " + member.name + ", " + number(member.offset) + ");\n";
    text += "inline constexpr screen::MemberPlace " + data_.name + "_members[] = {\n";
    for (const Member& member : members_) {
      text += "    {\"" + member.name + "\", offsetof(" + data_.name + ", " + member.name + "), sizeof(" +
              data_.name + "::" + member.name + ")},\n";
    }
    text += "};\n";
    return text;
  }

 private:
  struct Member {
    std::string type;
    std::string name;
    int offset;
    std::string extent = "";   // of an array, "[N]"
    std::string initial = "";  // " = ..." for a field that a blank panel shows blank
  };

  // The number is written unsigned, so a start of -1 comes out as " = 4294967295u". No start gives
  // no initialiser.
  std::string start(int offset) const {
    const auto found = data_.starts.find(offset);
    return found == data_.starts.end() ? "" : " = " + number(found->second) + "u";
  }

  const FieldDescription* at(int offset) const {
    const auto found = std::ranges::find(
        data_.fields, offset, [](const FieldDescription& field) { return static_cast<int>(field.offset); });
    return found == data_.fields.end() ? nullptr : &*found;
  }

  // One member may stand for up to three fields: a list takes in both index words, and a first
  // index word on its own takes in the second. What is covered goes into skipped_, so a call has
  // an effect on the fields after it.
  Member member_of(const FieldDescription& field) {
    const bool named = !is_unnamed(field);
    const int offset = field.offset;
    if (field.name == flags_field) return {"screen::PanelFlags", "flags", offset};
    if (!named) {
      if (const auto user = users_.find(field.name.str()); user != users_.end()) {
        skipped_.insert(offset + 2);  // the second index word
        // A word shared by two arrays takes the name of the one with the lower offset.
        return {"screen::PanelScroll", user->second->name.str() + "_scroll", offset};
      }
      // The offset keeps these names apart: $25 becomes reserved_25.
      const std::string name = "reserved_" + number(offset);
      const std::string type = element_type(field, false, data_.gaps.contains(offset));
      const std::string initial = data_.blank.contains(offset) ? " = \"\"" : start(offset);
      return {type, name, offset, extent(field), initial};
    }
    const std::string type = element_type(field, true, false);
    const bool text = data_.blank.contains(offset);
    if (field.element_count == 1)
      return {type, field.name.str(), offset, "", text ? " = \"\"" : start(offset)};
    const std::string index = field.vertical_index.str();
    const FieldDescription* words = at(end_of(field));
    // A list needs its words to itself and right behind it. An array of 16 texts of 80 bytes at
    // 100 ends at 1380; with words at 1380 and 1382 it becomes a PanelList. 3 texts of 5 bytes at
    // 10 end at 25, but words at 26 leave a filler between, so they stay a plain array with a
    // separate scroll member.
    if (!index.empty() && !shared_.contains(index) && words && words->name.str() == index) {
      skipped_.insert(end_of(field));
      skipped_.insert(end_of(field) + 2);
      const std::string list = "screen::PanelList<" + type + ", " + number(field.element_count) + ">";
      return {list, field.name.str(), offset, "", text ? " = " + list + "::blank()" : ""};
    }
    return {type, field.name.str(), offset, extent(field),
            text ? " = " + blank_texts(field.element_count) : ""};
  }

  const DataDefinition& data_;
  std::map<std::string, const FieldDescription*> users_;  // of each index word, its first array
  std::set<std::string> shared_;
  std::set<int> skipped_;
  std::vector<Member> members_;
};

// An empty list adds nothing, not even the namespace.
void names(std::string& text, const std::string& space, const std::vector<std::string>& names) {
  if (names.empty()) return;
  text += "namespace " + space + " {\n";
  for (const std::string& name : names)
    text += "inline constexpr std::string_view " + name + " = \"" + name + "\";\n";
  text += "}  // namespace " + space + "\n\n";
}

}  // namespace

std::string header_path(const std::string& source) {
  // Without a dot, rfind gives npos and substr keeps the whole source.
  const std::size_t dot = source.rfind('.');
  return source.substr(0, dot) + "_screens.h";
}

std::string cpp_header(const HeaderContents& contents) {
  std::string text = "// Made by the build from " + contents.source + ", which alone is edited.\n";
  text += "#pragma once\n\n#include <cstddef>\n\n#include \"qel/panel_data.h\"\n\n";
  text += "namespace qel::screen {\n\n";
  names(text, "panel", contents.panels);
  names(text, "view", contents.views);
  for (const DataDefinition* data : contents.data) text += StructWriter(*data).write() + "\n";
  text += "}  // namespace qel::screen\n";
  return text;
}

std::string index_header(const std::vector<HeaderContents>& all) {
  std::string text =
      "// Made by the build: every screen file's header, and the members of each data block.\n";
  text += "#pragma once\n\n#include <span>\n\n#include \"qel/record_template.h\"\n";
  for (const HeaderContents& contents : all) text += "#include \"" + header_path(contents.source) + "\"\n";
  text += "\nnamespace qel::screen {\n\n";
  text +=
      "struct DataLayout {\n  std::string_view name;\n  std::size_t size;\n"
      "  std::span<const MemberPlace> members;\n  const Template& (*layout)();\n  ByteView "
      "(*blank)();\n};\n\n";
  text += "inline constexpr DataLayout every_data_layout[] = {\n";
  for (const HeaderContents& contents : all) {
    for (const DataDefinition* data : contents.data) {
      // The table is the one that StructWriter::write emits, so the _members suffix has to agree
      // in both places.
      text += "    {\"" + data->name + "\", sizeof(" + data->name + "), " + data->name +
              "_members, &template_of<" + data->name + ">, &blank_bytes<" + data->name + ">},\n";
    }
  }
  text += "};\n\n}  // namespace qel::screen\n";
  return text;
}

}  // namespace qel::screens
