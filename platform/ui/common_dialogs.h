// Message boxes, the open/save file dialog, the folder dialog and the
// clipboard. Each request goes to the installed Responder when there is one
// (tests script the answers and read back what was asked), else to the
// display backend: real dialogs on a display, fixed answers headless (a
// message box answers its default button, file and folder dialogs are
// cancelled, the clipboard is a store inside the process).
//
// Threads: call the dialogs on a user-interface thread; the responder setter
// and ScriptedResponder are safe from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/types.h"

namespace platform::ui {

class Window;

// Message box types: buttons in the low four bits, the icon above them, the
// default button above that.
namespace mb {
inline constexpr uint32_t kOk = 0x0;
inline constexpr uint32_t kOkCancel = 0x1;
inline constexpr uint32_t kAbortRetryIgnore = 0x2;
inline constexpr uint32_t kYesNoCancel = 0x3;
inline constexpr uint32_t kYesNo = 0x4;
inline constexpr uint32_t kRetryCancel = 0x5;
inline constexpr uint32_t kButtonsMask = 0xF;
inline constexpr uint32_t kIconError = 0x10;
inline constexpr uint32_t kIconQuestion = 0x20;
inline constexpr uint32_t kIconWarning = 0x30;
inline constexpr uint32_t kIconInformation = 0x40;
inline constexpr uint32_t kIconMask = 0xF0;
inline constexpr uint32_t kDefaultButton2 = 0x100;
inline constexpr uint32_t kDefaultButton3 = 0x200;
}  // namespace mb

struct MessageBoxRequest {
  WindowHandle owner = WindowHandle::kNone;
  std::string text;
  std::string caption;
  uint32_t type = mb::kOk;
};

// The end codes of a message box type's buttons, in order (kIdOk, ...).
std::vector<int> MessageBoxButtons(uint32_t type);
// The button that Enter would press.
int MessageBoxDefaultAnswer(uint32_t type);

struct FileFilter {
  std::string description;
  std::string pattern;  // one or more patterns separated by ';'
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// Reads a filter list in the system's form: description and pattern, each
// ending with a NUL, the list ending with a second NUL. Reading stops at
// `max_bytes` so an unterminated list cannot run away; a lone description
// without its pattern is dropped.
std::vector<FileFilter> ParseFilterList(const char* list, size_t max_bytes = 64 * 1024);

// A filter's patterns ("*.prn;*.txt") rewritten so that a matcher that
// minds case takes names without regard to it, as the system's file dialogs
// do: every letter becomes the class of its two cases ("*.[pP][rR][nN]").
std::string CaseFreePattern(std::string_view patterns);

// The question a save dialog asks, when its request says so, before it takes
// a file that exists (the system's words: the file's other contents may well
// be kept by the program, so nothing is said about them).
std::string OverwriteQuestion(std::string_view path);

struct FileDialogRequest {
  WindowHandle owner = WindowHandle::kNone;
  bool save = false;
  std::string title;
  std::vector<FileFilter> filters;
  int filter_index = 0;          // selected filter, from 0
  std::string initial_path;      // initial file name (and folder)
  bool file_must_exist = false;
  bool path_must_exist = false;
  bool overwrite_prompt = false;
};

class FolderDialogState;

struct FolderDialogRequest {
  WindowHandle owner = WindowHandle::kNone;
  std::string caption;           // window caption
  std::string instruction;       // text above the tree
  std::string initial_folder;    // preselected when it exists
  bool status_text = false;      // a line of status text under the instruction
  // Told of each new selection (the preselected folder included) while the
  // dialog is open, on its thread; may set the dialog's status text. May be
  // empty.
  std::function<void(FolderDialogState& dialog, const std::string& folder)> selection_changed;
};

// The folder dialog while it is open: the folder selected and the status
// text shown. What shows the dialog (the display backend, or a responder in
// a person's place) moves the selection; the request's handler hears of it.
// Not copyable; used on the dialog's thread only.
class FolderDialogState {
 public:
  explicit FolderDialogState(FolderDialogRequest request) : request_(std::move(request)) {}
  virtual ~FolderDialogState() = default;
  FolderDialogState(const FolderDialogState&) = delete;
  FolderDialogState& operator=(const FolderDialogState&) = delete;

  const FolderDialogRequest& request() const { return request_; }
  // Empty while no folder is selected.
  const std::string& selection() const { return selection_; }
  const std::string& status_text() const { return status_text_; }

  // Selects `folder`; a change of the selection calls the request's handler.
  void Select(std::string folder);
  // Replaces the status text; ignored when the request asked for no status
  // text line.
  void SetStatusText(std::string text);

 protected:
  // The status text changed (a display shows it).
  virtual void StatusTextChanged() {}

 private:
  FolderDialogRequest request_;
  std::string selection_;
  std::string status_text_;
};

// Answers the common dialogs instead of a person. Called on the
// user-interface thread that shows the dialog.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual int AnswerMessageBox(const MessageBoxRequest& request) = 0;
  // The chosen path, or nullopt for Cancel.
  virtual std::optional<std::string> AnswerFileDialog(const FileDialogRequest& request) = 0;
  // The chosen folder, or nullopt for Cancel. The dialog opens with the
  // request's initial folder selected; selecting others on `dialog` is what
  // a person's moves through the tree would do.
  virtual std::optional<std::string> AnswerFolderDialog(FolderDialogState& dialog) = 0;
  // False when another program holds the clipboard.
  virtual bool ClipboardAvailable() { return true; }
};

// Installs the responder for the whole process (null: none). The caller keeps
// it alive while installed.
void SetResponder(Responder* responder);
Responder* CurrentResponder();

// A responder that answers from queues filled by the test, in order, and
// records every request. An unscripted message box answers its default
// button; an unscripted file or folder dialog is cancelled. A folder answer is
// selected in the dialog before it is chosen, as a person's click does.
class ScriptedResponder : public Responder {
 public:
  ScriptedResponder() = default;
  ScriptedResponder(const ScriptedResponder&) = delete;
  ScriptedResponder& operator=(const ScriptedResponder&) = delete;

  void QueueMessageBoxAnswer(int answer);
  void QueueFileAnswer(std::optional<std::string> path);
  void QueueFolderAnswer(std::optional<std::string> folder);
  void SetClipboardAvailable(bool available);

  std::vector<MessageBoxRequest> message_boxes() const;
  std::vector<FileDialogRequest> file_dialogs() const;
  std::vector<FolderDialogRequest> folder_dialogs() const;

  int AnswerMessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> AnswerFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> AnswerFolderDialog(FolderDialogState& dialog) override;
  bool ClipboardAvailable() override;

 private:
  mutable std::mutex mu_;
  std::deque<int> message_box_answers_;
  std::deque<std::optional<std::string>> file_answers_;
  std::deque<std::optional<std::string>> folder_answers_;
  std::vector<MessageBoxRequest> message_boxes_;
  std::vector<FileDialogRequest> file_dialogs_;
  std::vector<FolderDialogRequest> folder_dialogs_;
  bool clipboard_available_ = true;
};

// Installs a responder for the lifetime of the object and restores the
// previous one afterwards.
class ScopedResponder {
 public:
  explicit ScopedResponder(Responder* responder) : previous_(CurrentResponder()) { SetResponder(responder); }
  ~ScopedResponder() { SetResponder(previous_); }
  ScopedResponder(const ScopedResponder&) = delete;
  ScopedResponder& operator=(const ScopedResponder&) = delete;

 private:
  Responder* previous_;
};

// Shows a message box over `owner` (may be null); returns the end code of the
// button chosen.
int MessageBox(Window* owner, std::string_view text, std::string_view caption, uint32_t type);
// False for an initial name that no file can have (a name part over 255
// bytes, a path over 4095 bytes, a NUL inside): the system's file dialog
// refuses to open with such a name, and callers either empty it or give up.
bool FileDialogAcceptsName(std::string_view initial_path);
// Shows the file dialog; the chosen path, or nullopt when cancelled.
std::optional<std::string> ShowFileDialog(const FileDialogRequest& request);
// Shows the folder dialog with the request's initial folder selected; the
// chosen folder, or nullopt when cancelled.
std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request);
// Replaces the clipboard's text; false when the clipboard cannot be opened.
bool SetClipboardText(std::string_view text);
// The clipboard's text, or nullopt when it holds none or cannot be opened.
std::optional<std::string> ClipboardText();

}  // namespace platform::ui
