// The setup program's progress dialogs: each runs one procedure on a worker
// thread and shows its log as coloured rows of list 1023 (event, error,
// description). CLOSE stays disabled, and neither CLOSE, Enter nor Esc ends
// the dialog, until the worker has finished; COPY TO CLIPBOARD copies the
// rows present at that moment.
//
// The procedures reach the dialogs through SetupProcedures, so tests start
// the dialogs with procedures of their own.
//
// Threads: a dialog lives on its user-interface thread. Its worker writes
// rows through DialogLog, which hands each row to the dialog's thread and
// waits for it; the worker's last access enables CLOSE. A dialog that goes
// waits for its worker first, so nothing the worker uses goes away under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Twl-SetupWindow/event_log.h"
#include "Twl-SetupWindow/procedures.h"
#include "Twl-SetupWindow/skin_controls.h"
#include "platform/core/thread.h"
#include "platform/ui/dialog.h"

namespace twl::setup {

// What the procedure buttons start; each runs on the dialog's worker thread.
class SetupProcedures {
 public:
  virtual ~SetupProcedures() = default;
  virtual void Install(SetupLog& log, Model model) = 0;
  virtual void Reinstall(SetupLog& log) = 0;
  virtual void Uninstall(SetupLog& log) = 0;
};

// The package's own procedures over one context. The context's spooler
// control must outlive the object.
class PackageProcedures final : public SetupProcedures {
 public:
  explicit PackageProcedures(SetupContext context) : context_(std::move(context)) {}
  void Install(SetupLog& log, Model model) override { InstallDriverPackages(context_, log, model); }
  void Reinstall(SetupLog& log) override { ReinstallDriverPackages(context_, log); }
  void Uninstall(SetupLog& log) override { UninstallDriverPackages(context_, log); }

 private:
  SetupContext context_;
};

// The item data of a row: the colour value (red in the low byte, blue in
// the third) with bit 31 set.
uint32_t RowColourValue(RowColour colour);

// The clipboard text of rows: per row the event "%-15.15s ", the error
// "%-12.12s ", the description whole and "\r\n". Empty for no rows.
std::string ClipboardLine(std::string_view event, std::string_view error, std::string_view description);
std::string EventListText(const platform::ui::ListView& list);

// The text of the rows to the clipboard as single-byte text. Nothing happens
// for an empty list or when the clipboard cannot be opened (false).
bool CopyEventsToClipboard(const platform::ui::ListView& list);

class SetupProgressDialog;

// The dialog-mode log: each event becomes a row of the dialog; the
// framework's events come in their colours (green success, grey information,
// yellow warning, red error, grey anything else) and always show. Rows for a
// dialog whose window is gone are dropped.
class DialogLog final : public SetupLog {
 public:
  explicit DialogLog(platform::ui::WindowHandle dialog) : dialog_(dialog) {}
  DialogLog(const DialogLog&) = delete;
  DialogLog& operator=(const DialogLog&) = delete;

  DifxLogCallback FrameworkCallback() override { return &DifxDialogLogCallback; }
  void* FrameworkContext() override { return this; }
  bool SearchLineWithBackslash() const override { return true; }

  // The framework's callback; the context is the DialogLog.
  static void DifxDialogLogCallback(DifxLogEvent kind, uint32_t error, const char* text, void* context);

 protected:
  void Write(std::string_view event, std::string_view error, std::string_view description, RowColour colour) override;

 private:
  platform::ui::WindowHandle dialog_;
};

// The progress dialog that CTwl_PtDlgInstall, CTwl_PtDlgReInstall and
// CTwl_PtDlgUninstall are.
class SetupProgressDialog : public platform::ui::Dialog {
 public:
  using Procedure = std::function<void(SetupLog& log)>;

  SetupProgressDialog(int template_id, Procedure procedure);
  // Destroys the window, then waits for the worker (answering its calls
  // meanwhile) so the procedure is never cut off.
  ~SetupProgressDialog() override;

  // `AddEvent`: appends one row to list 1023 and scrolls it into view;
  // nothing when the list is missing. Dialog thread.
  void AddEvent(std::string_view event, std::string_view error, std::string_view description, RowColour colour);

  // True once the worker has made its last access (CLOSE is enabled).
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  // The framework's error events of the run; read once finished.
  uint16_t error_count() const { return log_ ? log_->error_count() : 0; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  void OnPaint(platform::ui::DrawingSurface& surface) override;
  void OnDestroy() override;

 private:
  bool CloseEnabled() const;
  void StartWorker();

  Procedure procedure_;
  DialogSkins skins_;
  std::unique_ptr<DialogLog> log_;
  std::atomic<bool> finished_{false};
  platform::Thread worker_;
};

class CTwl_PtDlgInstall final : public SetupProgressDialog {
 public:
  CTwl_PtDlgInstall(SetupProcedures& procedures, Model model);
  ~CTwl_PtDlgInstall() override = default;
  Model model() const { return model_; }

 private:
  Model model_;
};

class CTwl_PtDlgReInstall final : public SetupProgressDialog {
 public:
  explicit CTwl_PtDlgReInstall(SetupProcedures& procedures);
};

class CTwl_PtDlgUninstall final : public SetupProgressDialog {
 public:
  explicit CTwl_PtDlgUninstall(SetupProcedures& procedures);
};

}  // namespace twl::setup
