// Writes body meshes for tests and examples (wing, sphere, spheroid, plate).
int main() { return 0; }
