// The JSON of what the model machine recorded during a run: messages, message boxes and fonts.
// Apart from the rest of the report code, as only the Linux command has that machine.
#include "cli/report.h"

#include "platform/emulated/machine.h"
#include "winrules/codepage.h"

namespace ardentix::cli {

Json JsonMessages() {
  Json items = Json::array();
  for (const emu::Message& message : emu::MessageLog()) {
    Json reached = Json::array();
    for (const std::string& name : message.reached) reached.push_back(JsonText(name));
    items.push_back({{"sent", message.sent},
                     {"message", message.message},
                     {"name", JsonText(message.registered_name)},
                     {"reached", std::move(reached)}});
  }
  return items;
}

Json JsonBoxes() {
  Json items = Json::array();
  for (const emu::MessageBoxShown& box : emu::MessageBoxesShown()) {
    items.push_back({{"caption", winrules::codepage::ToUtf8(box.caption, winrules::codepage::kMessageCodePage)},
                     {"text", winrules::codepage::ToUtf8(box.text, winrules::codepage::kMessageCodePage)},
                     {"owner", JsonText(box.owner_class)},
                     {"style", box.style},
                     {"answer", box.answer}});
  }
  return items;
}

Json JsonFonts() {
  Json items = Json::array();
  for (const emu::LoadedFont& font : emu::LoadedFonts()) {
    items.push_back({{"path", JsonText(font.path)}, {"count", font.count}, {"hidden", font.hidden}});
  }
  return items;
}

}  // namespace ardentix::cli
