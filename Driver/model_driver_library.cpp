// The model driver library of one printer model (Twl_M24_x64.dll,
// Twl_M37_x64.dll). It carries the model's version block, which the
// user-interface plug-in compares with the release of the package; it has
// no code of its own that anybody calls.
namespace {
[[maybe_unused]] constexpr char kModel[] = TWL_MODEL_NAME;
}  // namespace
