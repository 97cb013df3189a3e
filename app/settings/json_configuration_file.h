// A JSON settings file held whole in memory: the text is the truth, single
// keys are read and written through it, and every change goes to disk at
// once.
//
// The file is replaced in one step (a new file renamed over the old), so a
// crash in the middle of a save leaves the old settings or the new, never
// none. A change that cannot be saved (a full disk, a folder that cannot be
// written) is not made: the text in memory is always what the file holds,
// and the caller hears that the change failed. Every operation takes the
// object's lock: the UI thread replaces the text while worker threads read
// single values.
//
// A text is kept as it was read even when it is not a JSON object (a
// hand-edited file with a typo): the getters then give their fallbacks and
// the setters refuse, and nothing is written over it but a whole new text
// that is a JSON object.
//
// A file that is there but cannot be read (no right to read it, a FIFO, a
// link, a file far larger than any settings) may still hold the user's
// settings: it is never written over. The run goes by the default text, and
// every save fails, until the file is gone or a later Load reads it. A save
// never writes through or over anything but a plain file (a link put there
// during the run included): see platform/win/own_file.h.
//
// Other programs may change the file while the client runs (an editor, a
// sync tool): the text is written only when a change is made, never again
// on its own, so their change stays until the user saves settings of their
// own. A text that is no plain JSON object (a typo, a comment, nesting too
// deep) that a save replaces is first kept beside the file (KeptCopyPath),
// so that the user's hand-edited values are not lost with it.
#pragma once

#include <mutex>
#include <string>

namespace Json {
class Value;
}

class CJsonConfigurationFileBase {
 public:
  // Stores the path and loads the file (Load).
  CJsonConfigurationFileBase(const std::string& path, const std::string& default_text);
  // Writes nothing: every change was saved when it was made, or refused and
  // undone, so the text held is what the file held when last read or
  // written, and writing it again could only undo what another program has
  // written since.
  virtual ~CJsonConfigurationFileBase();
  CJsonConfigurationFileBase(const CJsonConfigurationFileBase&) = delete;
  CJsonConfigurationFileBase& operator=(const CJsonConfigurationFileBase&) = delete;

  // Puts the settings into effect outside the file.
  virtual void Apply() = 0;

  // Reads the file whole. A missing or empty file gets the default text,
  // written to it (with its folder made when missing). Something at the
  // path that cannot be read as a plain file (no right to read it, a
  // folder, a FIFO or device, a link, a file larger than kOwnFileMaxBytes)
  // leaves the default text in memory and the file untouched, and
  // FileUnreadable() true. Returns true.
  bool Load();
  // Writes the text to the file. True when the file now holds it; false
  // (the file as it was) when it could not be written or there is no path,
  // while the file the last Load could not read is still there, and when
  // anything but a plain file the client can read is at the path now. A
  // text that is no plain JSON object (see ContentReadable) that this
  // replaces is first kept at KeptCopyPath(); when that copy cannot be
  // written, nothing is.
  bool Save();
  bool Reload();
  // Save's result; the text is read back from the file either way.
  bool SaveAndReload();

  std::string GetContent() const;
  // Take `text` as the new settings when it is a JSON object, saving it when
  // it differs from the text held. False, with nothing changed, for any
  // other text and when the save fails. SetContentAndApply then calls Apply,
  // also when the text was the same; a refused or unsaved text is not
  // applied. *kept_copy, when given, gets KeptCopyPath() when the save kept
  // the unreadable text it replaced there, else is emptied.
  bool SetContent(const std::string& text);
  bool SetContentAndApply(const std::string& text, std::string* kept_copy = nullptr);

  // True when the text is a JSON object holding `key` with a value of that
  // JSON type (a boolean, a string), which then goes to *out; *out is left
  // alone otherwise.
  bool GetBool(const std::string& key, bool* out) const;
  bool GetString(const std::string& key, std::string* out) const;

  // Sets the key (added when missing) and rewrites the whole text in the
  // styled form, saving when that changed it. False, with nothing changed,
  // when the text is not a JSON object, the key holds a zero byte, the key
  // or text value is not well-formed UTF-8, or the save fails.
  bool SetBool(const std::string& key, bool value);
  bool SetString(const std::string& key, const std::string& value);

  const std::string& path() const { return path_; }
  // True after a Load that found the file but could not read it, until a
  // Load reads it or a save replaces it once it is gone.
  bool FileUnreadable() const;
  // Whether the text held is a plain JSON object, which the getters and the
  // page that edits the settings both read: false for a file's text with a
  // typo or a comment in it, or nesting deeper than the reader goes. A save
  // keeps such text at KeptCopyPath() before it replaces it.
  bool ContentReadable() const;
  // Where a save keeps the unreadable text it replaces: beside the file,
  // one copy, the latest. Empty without a path.
  std::string KeptCopyPath() const;

  // True for a text that the getters can read keys from.
  static bool IsJsonObjectText(const std::string& text);

 private:
  void LoadLocked();
  // *kept_copy as SetContentAndApply's; may be null.
  bool SaveLocked(std::string* kept_copy);
  // Takes `text` when it differs and can be saved; true when the file holds it.
  bool ReplaceContentLocked(const std::string& text, std::string* kept_copy);
  bool ReadRootLocked(Json::Value* root) const;
  bool NothingAtPath() const;
  bool SetValue(const std::string& key, const Json::Value& value);
  bool ReplaceContent(const std::string& text, std::string* kept_copy);

  const std::string path_;
  const std::string default_text_;
  mutable std::mutex mutex_;
  std::string content_;
  bool unreadable_ = false;
};
