
\
login.protologin">
LoginRequest
account (	Raccount
token (	Rtokenbproto3