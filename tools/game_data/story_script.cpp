/*
 * Builds an event script as a flat list of commands, in which nesting exists only as an indent
 * number on each command. The calls all go through Add, which stamps the current indent, while a
 * stack of open blocks tells Case and End whether a body has to be closed first. Calls must
 * therefore be balanced, with an End for each If and Choose, before Commands hands out the
 * finished list.
 */
#include "story_script.h"

#include <utility>

namespace story {
namespace {

constexpr int32_t kAsTheyStand = 3;  // operand flags: both operands are numbers, not ids
constexpr int32_t kAsItStands = 1;
constexpr int32_t kSecondAsItStands = 2;
constexpr int32_t kByName = -1;
constexpr int32_t kPartyShadowOperation = 3;
constexpr int32_t kEndTheGame = 1;

}  // namespace

Script& Script::Add(std::vector<int32_t> numbers, std::vector<std::string> strings) {
  EventCommand command;
  command.numbers = std::move(numbers);
  command.indent = indent_;
  command.strings = std::move(strings);
  commands_.push_back(std::move(command));
  return *this;
}

Script& Script::Say(std::string text) { return Add({kCommandMessage}, {std::move(text)}); }

// Leaves the indent alone, because the cases stand level with the choice and only their bodies go
// deeper.
Script& Script::Choose(std::vector<std::string> options, int32_t cancel) {
  blocks_.push_back(Block::kChoice);
  const auto count = static_cast<int32_t>(options.size());  // before the texts are moved away
  return Add({kCommandChoice, count, cancel}, std::move(options));
}

// Needs an open choice on top of the stack, so an If inside the previous case must be ended first.
// From indent 0, Case(2) is written at 0 and its body at 1; Case(3) steps back to 0 and its body
// is again at 1.
Script& Script::Case(int32_t answer) {
  // Cases sit at the choice's own indent: the body of the case before ends here.
  if (blocks_.back() == Block::kCaseBody) --indent_;
  blocks_.back() = Block::kCaseBody;
  Add({kCommandChoiceCase, answer});
  ++indent_;
  return *this;
}

// Takes the plain index of a variable and converts it itself, whereas Set stores its target
// unchanged and so needs the result of Var or Sys.
Script& Script::If(int32_t variable, int32_t op, int32_t value) {
  blocks_.push_back(Block::kIf);
  Add({kCommandIfNumber, Var(variable), op, value, kSecondAsItStands});
  ++indent_;
  return *this;
}

// The block on the stack stays kIf, since the else body is one level deep as well and End closes
// both in the same way.
Script& Script::Else() {
  --indent_;
  Add({kCommandElse});
  ++indent_;
  return *this;
}

// A choice without any case never raised the indent, so only the other two kinds lower it. Calling
// this with no open block would read an empty stack.
Script& Script::End() {
  const Block block = blocks_.back();
  blocks_.pop_back();
  if (block != Block::kChoice) --indent_;
  return Add({kCommandEndBranch});
}

Script& Script::Set(int32_t target, int32_t value) {
  return Add({kCommandSetNumber, target, 0, value, 0, 0, kAsTheyStand});
}

Script& Script::Wait(int32_t frames) { return Add({kCommandWait, frames, kAsItStands}); }

Script& Script::CallCommon(std::string name) { return Add({kCommandCallCommon, kByName, 0}, {std::move(name)}); }

Script& Script::Sound(int32_t kind, int32_t row, int32_t fade) {
  return Add({kCommandSoundById, kind, row, fade, 0, 0});
}

Script& Script::SoundFile(int32_t kind, std::string file, int32_t fade) {
  return Add({kCommandSoundByFile, kind, fade, 0, 100, 100, 0}, {std::move(file)});
}

// The id is given twice where Effect and ErasePictures give a first and a last id, so the command
// covers this one picture.
Script& Script::ShowPicture(int32_t id, std::string file, int32_t anchor, int32_t x, int32_t y, int32_t opacity) {
  return Add({kCommandPictureShow, id, id, anchor, x, y, opacity, 0}, {std::move(file)});
}

Script& Script::ShowText(int32_t id, std::string text, int32_t anchor, int32_t x, int32_t y) {
  return Add({kCommandPictureShowText, id, id, anchor, x, y}, {std::move(text)});
}

Script& Script::MovePicture(int32_t id, int32_t frames, int32_t x, int32_t y, int32_t opacity, int32_t angle) {
  return Add({kCommandPictureMove, id, id, frames, x, y, opacity, angle});
}

Script& Script::Effect(int32_t first, int32_t last, int32_t kind, int32_t a1, int32_t a2, int32_t a3, int32_t frames) {
  return Add({kCommandPictureEffect, first, last, kind, a1, a2, a3, frames});
}

Script& Script::ErasePictures(int32_t first, int32_t last, int32_t frames) {
  return Add({kCommandPictureErase, first, last, frames});
}

Script& Script::Transfer(int32_t map, int32_t x, int32_t y) {
  // The party moves at the start of the next frame. The script waits for that frame, so that it does not end on the
  // map it leaves, where the main interpreter would start that map's automatic events again in this frame.
  Add({kCommandTransfer, kPlayer, map, x, y});
  return Wait(1);
}

Script& Script::Route(int32_t character, std::vector<uint8_t> steps) {
  Add({kCommandMoveRoute, character});
  // The steps go onto the command just appended, so nothing else may be added between Add and this
  // line.
  MoveRoute& route = commands_.back().route;
  for (const uint8_t step : steps) route.commands.push_back({step, {}, ""});
  return *this;
}

Script& Script::PartyShadow(int32_t shadow) { return Add({kCommandParty, kPartyShadowOperation, 0, shadow}); }

Script& Script::Save(int32_t slot) { return Add({kCommandSave, slot}); }
Script& Script::Load(int32_t slot) { return Add({kCommandLoad, slot}); }
Script& Script::DebugText(std::string line) { return Add({kCommandDebugText}, {std::move(line)}); }
Script& Script::ReturnToTitle() { return Add({kCommandReturnToTitle}); }
Script& Script::EndGame() { return Add({kCommandReturnToTitle, kEndTheGame}); }

// Works on a copy, so the closing empty command never enters the script itself. More can be added
// afterwards, and a second call does not yield two closing lines.
std::vector<EventCommand> Script::Commands() const {
  std::vector<EventCommand> commands = commands_;
  commands.push_back(EventCommand{});
  return commands;
}

}  // namespace story
