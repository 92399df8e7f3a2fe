// The parameter record and its file grow here.
