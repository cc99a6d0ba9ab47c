// The JSON of what the model machine recorded during a run: messages, message boxes and fonts.
// Apart from the rest of the report code, as only the Linux command has that machine.
#include "cli/report.h"

#include "platform/emulated/machine.h"
#include "winrules/codepage.h"

namespace ardentix::cli {

std::string JsonMessages() {
  std::vector<std::string> items;
  for (const emu::Message& message : emu::MessageLog()) {
    std::vector<std::string> reached;
    for (const std::string& name : message.reached) reached.push_back(JsonText(name));
    items.push_back("{\"sent\": " + std::string(message.sent ? "true" : "false") +
                    ", \"message\": " + std::to_string(message.message) +
                    ", \"name\": " + JsonText(message.registered_name) +
                    ", \"reached\": " + JsonList(reached) + "}");
  }
  return JsonList(items);
}

std::string JsonBoxes() {
  std::vector<std::string> items;
  for (const emu::MessageBoxShown& box : emu::MessageBoxesShown()) {
    // The library's message texts are Russian, in code page 1251 whatever the display's.
    items.push_back("{\"caption\": " +
                    JsonString(winrules::codepage::ToUtf8(box.caption, 1251)) +
                    ", \"text\": " + JsonString(winrules::codepage::ToUtf8(box.text, 1251)) +
                    ", \"owner\": " + JsonText(box.owner_class) +
                    ", \"style\": " + std::to_string(box.style) +
                    ", \"answer\": " + std::to_string(box.answer) + "}");
  }
  return JsonList(items);
}

std::string JsonFonts() {
  std::vector<std::string> items;
  for (const emu::LoadedFont& font : emu::LoadedFonts()) {
    items.push_back("{\"path\": " + JsonText(font.path) +
                    ", \"count\": " + std::to_string(font.count) +
                    ", \"hidden\": " + (font.hidden ? "true" : "false") + "}");
  }
  return JsonList(items);
}

}  // namespace ardentix::cli
