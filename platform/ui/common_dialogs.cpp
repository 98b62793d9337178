/*
 * Sends message boxes, file and folder dialogs and clipboard calls either to one process-wide
 * responder or to the display backend, and holds the button, filter and name rules that go with
 * them. The responder pointer is loaded afresh for each request, so a change takes effect from the
 * next one. ScriptedResponder guards its answer queues and its records with one mutex, and pops
 * one answer per request. For the clipboard a responder can only refuse: the text itself is kept
 * by the backend either way.
 */
#include "platform/ui/common_dialogs.h"

#include <atomic>
#include <cctype>
#include <cstring>

#include "platform/ui/backend.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {
// A borrowed pointer: replacing it deletes nothing, and a responder must outlive any call that has
// already loaded it.
std::atomic<Responder*> g_responder{nullptr};
}

std::vector<int> MessageBoxButtons(uint32_t type) {
  switch (type & mb::kButtonsMask) {
    case mb::kOkCancel: return {kIdOk, kIdCancel};
    case mb::kAbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
    case mb::kYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case mb::kYesNo: return {kIdYes, kIdNo};
    case mb::kRetryCancel: return {kIdRetry, kIdCancel};
    default: return {kIdOk};
  }
}

// A default button that the box does not have falls back to the first. 0x203 (Yes, No, Cancel)
// gives index 2, Cancel; 0x204 has just Yes and No, so index 2 is out of range and the answer is
// Yes.
int MessageBoxDefaultAnswer(uint32_t type) {
  const std::vector<int> buttons = MessageBoxButtons(type);
  size_t index = 0;
  // Tested first, so a type with both default bits set (0x300) counts as the third button.
  if (type & mb::kDefaultButton3) index = 2;
  else if (type & mb::kDefaultButton2) index = 1;
  return buttons[index < buttons.size() ? index : 0];
}

// Takes the texts in pairs until one is missing. "Text\0*.txt\0\0" moves pos from 0 to 5 to 11,
// where the second NUL ends the list with one filter.
std::vector<FileFilter> ParseFilterList(const char* list, size_t max_bytes) {
  std::vector<FileFilter> filters;
  if (!list) return filters;
  size_t pos = 0;
  auto next_text = [&](std::string& out) -> bool {
    // The bound is tested before the byte is read. An empty text counts as the end of the list,
    // which is how the closing NUL is recognised.
    if (pos >= max_bytes || list[pos] == '\0') return false;
    const size_t start = pos;
    while (pos < max_bytes && list[pos] != '\0') ++pos;
    if (pos >= max_bytes) return false;  // unterminated within the bound
    out.assign(list + start, pos - start);
    ++pos;
    return true;
  };
  while (true) {
    FileFilter f;
    if (!next_text(f.description)) break;
    if (!next_text(f.pattern)) break;
    filters.push_back(std::move(f));
  }
  return filters;
}

void SetResponder(Responder* responder) { g_responder.store(responder); }
Responder* CurrentResponder() { return g_responder.load(); }

void ScriptedResponder::QueueMessageBoxAnswer(int answer) {
  std::lock_guard lock(mu_);
  message_box_answers_.push_back(answer);
}

void ScriptedResponder::QueueFileAnswer(std::optional<std::string> path) {
  std::lock_guard lock(mu_);
  file_answers_.push_back(std::move(path));
}

void ScriptedResponder::QueueFolderAnswer(std::optional<std::string> folder) {
  std::lock_guard lock(mu_);
  folder_answers_.push_back(std::move(folder));
}

void ScriptedResponder::SetClipboardAvailable(bool available) {
  std::lock_guard lock(mu_);
  clipboard_available_ = available;
}

// Returns a copy made under the lock, so a test can look through it while the dialogs' thread goes
// on recording.
std::vector<MessageBoxRequest> ScriptedResponder::message_boxes() const {
  std::lock_guard lock(mu_);
  return message_boxes_;
}

std::vector<FileDialogRequest> ScriptedResponder::file_dialogs() const {
  std::lock_guard lock(mu_);
  return file_dialogs_;
}

std::vector<FolderDialogRequest> ScriptedResponder::folder_dialogs() const {
  std::lock_guard lock(mu_);
  return folder_dialogs_;
}

// Records the request before it looks for an answer, so unscripted boxes show up in the record
// too.
int ScriptedResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  std::lock_guard lock(mu_);
  message_boxes_.push_back(request);
  if (message_box_answers_.empty()) return MessageBoxDefaultAnswer(request.type);
  const int answer = message_box_answers_.front();
  message_box_answers_.pop_front();
  return answer;
}

// A queued nullopt is a scripted Cancel: it uses up its place in the queue, while an empty queue
// cancels without using anything.
std::optional<std::string> ScriptedResponder::AnswerFileDialog(const FileDialogRequest& request) {
  std::lock_guard lock(mu_);
  file_dialogs_.push_back(request);
  if (file_answers_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(file_answers_.front());
  file_answers_.pop_front();
  return answer;
}

std::optional<std::string> ScriptedResponder::AnswerFolderDialog(FolderDialogState& dialog) {
  std::optional<std::string> answer;
  {
    // The lock covers the queue and the record alone. The handler that Select calls may show a
    // message box, which comes back to this responder, and mu_ cannot be locked twice by one
    // thread.
    std::lock_guard lock(mu_);
    folder_dialogs_.push_back(dialog.request());
    if (folder_answers_.empty()) return std::nullopt;
    answer = std::move(folder_answers_.front());
    folder_answers_.pop_front();
  }
  // (outside the lock: the dialog's handler is the caller's code)
  if (answer) dialog.Select(*answer);
  return answer;
}

bool ScriptedResponder::ClipboardAvailable() {
  std::lock_guard lock(mu_);
  return clipboard_available_;
}

int MessageBox(Window* owner, std::string_view text, std::string_view caption, uint32_t type) {
  MessageBoxRequest request;
  request.owner = owner ? owner->handle() : WindowHandle::kNone;
  request.text = std::string(text);
  request.caption = std::string(caption);
  request.type = type;
  if (Responder* r = CurrentResponder()) return r->AnswerMessageBox(request);
  return Backend().MessageBox(request);
}

std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) {
  if (Responder* r = CurrentResponder()) return r->AnswerFileDialog(request);
  return Backend().FileDialog(request);
}

// Stores the selection before calling the handler, so dialog.selection() is already the new folder
// there. Selecting the same folder again does nothing, which also ends the recursion when a
// handler reselects it.
void FolderDialogState::Select(std::string folder) {
  if (folder == selection_) return;
  selection_ = std::move(folder);
  if (request_.selection_changed) request_.selection_changed(*this, selection_);
}

void FolderDialogState::SetStatusText(std::string text) {
  if (!request_.status_text || text == status_text_) return;
  status_text_ = std::move(text);
  StatusTextChanged();
}

std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request) {
  if (Responder* r = CurrentResponder()) {
    FolderDialogState dialog(request);
    // Runs before the responder is asked, so the handler hears of the initial folder first. An
    // empty one equals the fresh selection and calls nobody.
    dialog.Select(request.initial_folder);
    return r->AnswerFolderDialog(dialog);
  }
  return Backend().FolderDialog(request);
}

bool SetClipboardText(std::string_view text) {
  if (Responder* r = CurrentResponder(); r && !r->ClipboardAvailable()) return false;
  return Backend().SetClipboardText(text);
}

std::optional<std::string> ClipboardText() {
  if (Responder* r = CurrentResponder(); r && !r->ClipboardAvailable()) return std::nullopt;
  return Backend().ClipboardText();
}

// Letters inside a class already present are copied as they are, since a class cannot be nested:
// "[a-c]x" becomes "[a-c][xX]". Bytes from 0x80 up pass unchanged, which keeps multi-byte UTF-8
// characters whole.
std::string CaseFreePattern(std::string_view patterns) {
  std::string out;
  bool in_class = false;
  for (const char c : patterns) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '[') in_class = true;
    if (c == ']') in_class = false;
    if (!in_class && u < 0x80 && std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// Cuts at either kind of slash, so both "docs/a.prn" and "docs\a.prn" ask about "a.prn".
std::string OverwriteQuestion(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(name) + " already exists.\nDo you want to replace it?";
}

// The limits are inclusive, and an empty path passes. Just '/' separates folders here, so a
// backslash counts as part of the name.
bool FileDialogAcceptsName(std::string_view initial_path) {
  if (initial_path.size() > 4095 || initial_path.find('\0') != std::string_view::npos) return false;
  const size_t slash = initial_path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? initial_path : initial_path.substr(slash + 1);
  return name.size() <= 255;
}

}  // namespace platform::ui
