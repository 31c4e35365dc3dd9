<?xml version="1.0" encoding="UTF-8"?>
<!-- Parar sites: the request was made. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Parar sites</h1>
<p id="Ok">Pedido enviado. Os estados aparecem na lista de sites.</p>
<p><a href="index.xml">Sites</a></p>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
