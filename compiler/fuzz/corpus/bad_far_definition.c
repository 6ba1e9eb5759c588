/* Defines far objects without extern, one of them with an initialiser. */
far int notExtern;
far char arr[4] = {1};
