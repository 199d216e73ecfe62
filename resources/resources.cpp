// The compiled-in resources of the program live in this object library; this file only gives
// the library a translation unit of its own when no .qrc is present yet.
