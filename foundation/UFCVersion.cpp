// Placeholder unit so the library has an object until its classes land.
namespace UFC {
const char* FoundationName() { return "UFC"; }
}  // namespace UFC
