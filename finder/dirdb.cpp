// Placeholder: the directory database.
namespace {}
